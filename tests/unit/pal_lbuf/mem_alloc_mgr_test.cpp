// Slab and pool managers over arenas.
#include <gtest/gtest.h>

#include <cstring>

#include "libpal/memory/mem_alloc_mgr.h"

namespace {

// Drives the slab and pool managers and checks each step through the arena inside them, m->lbuf.
// The slab manager hands out items of the one size given at its start, while the pool manager
// takes a size for each request. Both are closed with items still allocated.
TEST(MemSlabMgr, AllocFreeClear) {
  mem_alloc_mgr_t *m = mem_slab_mgr_init(0, reinterpret_cast<void *>(1), 40);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, 0);
  void *a = mem_slab_mgr_malloc(m), *b = mem_slab_mgr_malloc(m);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Fills both items completely, so the full 40 bytes given at the start must be usable.
  memset(a, 1, 40), memset(b, 2, 40);
  EXPECT_EQ(lbuf_get_count(m->lbuf), 2u);
  mem_slab_mgr_free(m, a);
  EXPECT_EQ(lbuf_get_count(m->lbuf), 1u);
  void *c = mem_slab_mgr_malloc(m);  // a new item after a free
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(lbuf_has_item(m->lbuf, c), 1);
  mem_slab_mgr_clear(m);
  EXPECT_EQ(lbuf_get_count(m->lbuf), 0u);
  EXPECT_NE(mem_slab_mgr_malloc(m), nullptr);
  mem_slab_mgr_exit(m);  // the remaining item goes with the arena
  // Closing a null manager must do nothing.
  mem_slab_mgr_exit(nullptr);
}

TEST(MemPoolMgr, SizesAndTexts) {
  mem_alloc_mgr_t *m = mem_pool_mgr_init(0);
  ASSERT_NE(m, nullptr);
  char *s = mem_pool_mgr_strdup(m, "name_1a2b");
  EXPECT_STREQ(s, "name_1a2b");
  void *big = mem_pool_mgr_malloc(m, 100000);
  ASSERT_NE(big, nullptr);
  memset(big, 0, 100000);
  EXPECT_EQ(lbuf_get_count(m->lbuf), 2u);
  mem_pool_mgr_free(m, s);
  mem_pool_mgr_free(m, nullptr);
  EXPECT_EQ(lbuf_get_count(m->lbuf), 1u);
  mem_pool_mgr_clear(m);
  EXPECT_EQ(lbuf_get_count(m->lbuf), 0u);
  // A manager without a free operation frees nothing.
  m->free = nullptr;
  void *kept = mem_pool_mgr_malloc(m, 8);
  mem_pool_mgr_free(m, kept);
  // The item survived the free call and is left for mem_pool_mgr_exit to release with the arena.
  EXPECT_EQ(lbuf_get_count(m->lbuf), 1u);
  mem_pool_mgr_exit(m);
}

// Any kind other than 0 ends the process with an assertion, so the calls run in a child.
TEST(MemAllocMgrDeathTest, OnlyKindZero) {
  EXPECT_DEATH(mem_pool_mgr_init(1), "expr\\[0\\]: assert failed");
  EXPECT_DEATH(mem_slab_mgr_init(2, nullptr, 8), "expr\\[0\\]: assert failed");
}

}  // namespace
