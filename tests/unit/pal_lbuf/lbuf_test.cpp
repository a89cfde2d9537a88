// Memory arenas: allocation, single frees, clearing, growth, lookups,
// iteration in allocation order, the held lock and callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libpal/memory/lbuf.h"
#include "libpal/os/posix/os_clock.h"

namespace {

// Checks memory arenas through their public calls, with this wrapper opening an arena and closing
// it at the end of the scope, so tests may leave items behind. The walk helper lists the items in
// iteration order, which the tests compare with the pointers they were given. Count, lookup and
// iteration are checked against each other after allocations, frees and growth. The later tests
// add callbacks, fixed-size items and use from several threads.
struct arena {
  explicit arena(const lbuf_cfg_t *cfg = nullptr) : b(lbuf_init(cfg)) {}
  ~arena() { lbuf_exit(b); }
  lbuf_t *b;
};

// The iterator signals its end with null, which is unambiguous because an item's data pointer is
// never null. The pointers are copied out, so the caller can free items afterwards without
// disturbing a running iteration.
std::vector<void *> walk(lbuf_t *b) {
  std::vector<void *> out;
  lbuf_iter_t it;
  lbuf_iter_init(b, &it);
  while (void *p = lbuf_iter_next(&it)) out.push_back(p);
  return out;
}

TEST(Lbuf, AllocateIterateFreeAll) {
  arena a;
  ASSERT_NE(a.b, nullptr);
  EXPECT_EQ(lbuf_get_count(a.b), 0u);
  EXPECT_TRUE(walk(a.b).empty());
  std::vector<void *> got;
  // A request of 0 bytes counts as an item of its own, so these seven sizes give seven items.
  for (size_t n : {1, 0, 7, 16, 100, 4096, 3}) {
    void *p = lbuf_malloc(a.b, n);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << n;
    memset(p, 0xab, n);
    got.push_back(p);
  }
  EXPECT_EQ(lbuf_get_count(a.b), 7u);
  EXPECT_EQ(walk(a.b), got);  // allocation order
  // Taking an item from the middle shows that its neighbours stay linked in order. The free of
  // null that follows must not change the count.
  lbuf_free(a.b, got[2]);
  lbuf_free(a.b, nullptr);
  got.erase(got.begin() + 2);
  EXPECT_EQ(lbuf_get_count(a.b), 6u);
  EXPECT_EQ(walk(a.b), got);
  lbuf_clear(a.b);
  EXPECT_EQ(lbuf_get_count(a.b), 0u);
  EXPECT_TRUE(walk(a.b).empty());
  // The arena serves again after being cleared.
  void *p = lbuf_malloc0(a.b, 32);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; i++) EXPECT_EQ(static_cast<unsigned char *>(p)[i], 0);
  EXPECT_EQ(walk(a.b), std::vector<void *>{p});
}

TEST(Lbuf, Texts) {
  arena a;
  struct {
    const char *in;
    size_t max;
    const char *want;
  } rows[] = {{"abcdef", 3, "abc"}, {"abcdef", 100, "abcdef"}, {"abc", 0, ""}, {"", 4, ""}};
  // The limit is an upper bound: 3 cuts "abcdef" to "abc", 100 copies only the six characters
  // there are, and 0 gives an empty text that is still an item.
  for (auto &r : rows) {
    char *s = lbuf_strndup(a.b, r.in, r.max);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, r.want) << r.in << " " << r.max;
    EXPECT_EQ(lbuf_has_item(a.b, s), 1);
  }
  char *d = lbuf_strdup(a.b, "hello");
  EXPECT_STREQ(d, "hello");
  char *f = lbuf_printf(a.b, "%d-%s", 42, "x");
  EXPECT_STREQ(f, "42-x");
  EXPECT_EQ(lbuf_has_item(a.b, f), 1);
  char *e = lbuf_printf(a.b, "%s", "");
  EXPECT_STREQ(e, "");
  // Four copies from the rows plus one strdup and two printf texts, the empty one included.
  EXPECT_EQ(lbuf_get_count(a.b), 7u);
}

TEST(Lbuf, HasItemOnlyForDataPointers) {
  arena a, other;
  auto *p = static_cast<char *>(lbuf_malloc(a.b, 64));
  void *q = lbuf_malloc(other.b, 8);
  int local = 0;
  struct {
    const void *ptr;
    int want;
  } rows[] = {{p, 1}, {p + 1, 0}, {p + 32, 0}, {q, 0}, {&local, 0}, {nullptr, 0}};
  // Only the exact start of an item's data counts. Addresses inside the item, items of another
  // arena, stack addresses and null all give 0.
  for (auto &r : rows) EXPECT_EQ(lbuf_has_item(a.b, r.ptr), r.want);
  lbuf_free(a.b, p);
  // The freed pointer is used only as a value to look up; its memory is not read.
  EXPECT_EQ(lbuf_has_item(a.b, p), 0);
}

TEST(Lbuf, ReallocGrowsNeverShrinks) {
  arena a;
  void *first = lbuf_malloc(a.b, 4);
  auto *p = static_cast<char *>(lbuf_malloc(a.b, 10));
  void *last = lbuf_malloc(a.b, 4);
  memcpy(p, "0123456789", 10);
  EXPECT_EQ(lbuf_realloc(a.b, p, 5), p);  // smaller: same pointer
  // Asking for 5 bytes did not lower the recorded size of 10, so a request for 10 still fits and
  // the pointer stays.
  EXPECT_EQ(lbuf_realloc(a.b, p, 10), p);  // the old size stays
  auto *g = static_cast<char *>(lbuf_realloc(a.b, p, 1000));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(memcmp(g, "0123456789", 10), 0);
  EXPECT_EQ(lbuf_get_count(a.b), 3u);
  // The neighbours allocated before and after p show that a moved item takes over the old position
  // and is not appended at the end.
  EXPECT_EQ(walk(a.b), (std::vector<void *>{first, g, last}));  // keeps its place
  EXPECT_EQ(lbuf_has_item(a.b, g), 1);
  EXPECT_EQ(lbuf_realloc(a.b, g, 0), nullptr);  // 0 frees
  EXPECT_EQ(lbuf_get_count(a.b), 2u);
  void *n = lbuf_realloc(a.b, nullptr, 12);  // null allocates
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(lbuf_get_count(a.b), 3u);
  // SIZE_MAX leaves no room for anything beside the data, so the request fails. As with the
  // standard realloc, the old item remains valid after a failure.
  EXPECT_EQ(lbuf_realloc(a.b, n, SIZE_MAX), nullptr);  // refused: the item stays
  EXPECT_EQ(lbuf_has_item(a.b, n), 1);
  EXPECT_EQ(lbuf_malloc(a.b, SIZE_MAX), nullptr);
  EXPECT_EQ(lbuf_get_count(a.b), 3u);
}

// Records the data pointers in call order, so a test can check which items were reported, how
// often and in what sequence.
struct calls {
  std::vector<void *> inits, frees;
};
void on_init(void *d, void *ctx) { static_cast<calls *>(ctx)->inits.push_back(d); }
void on_free(void *d, void *ctx) { static_cast<calls *>(ctx)->frees.push_back(d); }

TEST(Lbuf, CallbacksRunOncePerItem) {
  calls c;
  // The arena keeps &c as the context of its callbacks. c is declared before the arena and is
  // therefore destroyed after it.
  lbuf_cfg_t cfg{"named", on_init, on_free, &c, 0};
  arena a(&cfg);
  ASSERT_NE(a.b, nullptr);
  EXPECT_STREQ(a.b->name, "named");
  void *x = lbuf_malloc(a.b, 8), *y = lbuf_malloc(a.b, 8), *z = lbuf_malloc(a.b, 8);
  EXPECT_EQ(c.inits, (std::vector<void *>{x, y, z}));
  lbuf_free(a.b, y);
  EXPECT_EQ(c.frees, std::vector<void *>{y});
  // A growing item keeps its contents: no second init, no free of the old place.
  void *x2 = lbuf_realloc(a.b, x, 4096);
  EXPECT_EQ(c.inits.size(), 3u);
  EXPECT_EQ(c.frees.size(), 1u);
  lbuf_clear(a.b);
  // y was reported by its own free. The clear then adds x2 and z, with x2 first because it kept
  // the place of x.
  EXPECT_EQ(c.frees, (std::vector<void *>{y, x2, z}));  // list order
  EXPECT_TRUE(walk(a.b).empty());
}

TEST(Lbuf, SlabItems) {
  lbuf_cfg_t cfg{};
  // A non-zero item_size is what makes the slab calls work; the arena without a configuration has
  // none and gets null from them.
  cfg.item_size = 24;
  arena slab(&cfg), pool;
  auto *p = static_cast<unsigned char *>(lbuf_slab_malloc0(slab.b));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 24; i++) EXPECT_EQ(p[i], 0);
  void *q = lbuf_slab_malloc(slab.b);
  ASSERT_NE(q, nullptr);
  // Reuse: freed items go and new ones come without limit.
  for (int i = 0; i < 1000; i++) {
    void *r = lbuf_slab_malloc(slab.b);
    ASSERT_NE(r, nullptr);
    if (i % 2) lbuf_free(slab.b, r);
  }
  // The first two items remain, and of the 1000 in the loop the 500 with an even index are kept.
  EXPECT_EQ(lbuf_get_count(slab.b), 502u);
  // An arena of items of any size has no slab size.
  EXPECT_EQ(lbuf_slab_malloc(pool.b), nullptr);
  EXPECT_EQ(lbuf_slab_malloc0(pool.b), nullptr);
  EXPECT_EQ(lbuf_get_count(pool.b), 0u);
}

// Frees between lbuf_lock and lbuf_unlock do not lock again; the holder's
// allocations do not deadlock; other threads wait for the unlock.
TEST(Lbuf, HeldLock) {
  arena a;
  std::vector<void *> items;
  for (int i = 0; i < 10; i++) items.push_back(lbuf_malloc(a.b, 16));
  lbuf_lock(a.b);
  for (void *p : items) lbuf_free(a.b, p);
  void *mine = lbuf_malloc(a.b, 8);
  // The lookup also runs while this thread holds the lock, so it must not block its holder either.
  EXPECT_EQ(lbuf_has_item(a.b, mine), 1);
  std::atomic<bool> done{false};
  std::thread other([&] {
    void *p = lbuf_malloc(a.b, 8);
    lbuf_free(a.b, p);
    done = true;
  });
  // The pause gives the other thread time to reach its allocation. If it starts late, the next
  // check still passes, so a slow machine causes no false failure.
  os_sleep_ms(50);
  EXPECT_FALSE(done.load());  // waits for the holder
  lbuf_unlock(a.b);
  other.join();
  EXPECT_TRUE(done.load());
  // The ten first items and the other thread's item are gone, which leaves only mine.
  EXPECT_EQ(lbuf_get_count(a.b), 1u);
}

TEST(Lbuf, ThreadsAllocateAndFreeConcurrently) {
  arena a;
  auto work = [&] {
    std::vector<void *> mine;
    for (int i = 0; i < 5000; i++) {
      mine.push_back(lbuf_malloc(a.b, static_cast<size_t>(i % 64)));
      if (i % 3 == 0) {
        // An item freed at once is also dropped from the list, otherwise the loop at the end would
        // free it twice. Each thread frees 1667 items here and the other 3333 there.
        lbuf_free(a.b, mine.back());
        mine.pop_back();
      }
    }
    for (void *p : mine) lbuf_free(a.b, p);
  };
  std::thread t1(work), t2(work), t3(work), t4(work);
  t1.join(), t2.join(), t3.join(), t4.join();
  EXPECT_EQ(lbuf_get_count(a.b), 0u);
  EXPECT_TRUE(walk(a.b).empty());
}

TEST(LbufDeathTest, NullIterator) {
  arena a;
  EXPECT_DEATH(lbuf_iter_next(nullptr), "iter != NULL");
}

}  // namespace
