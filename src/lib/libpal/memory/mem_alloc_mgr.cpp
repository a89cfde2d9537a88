// Slab and pool managers over arenas: the slab hands out items of its fixed
// size, the pool items of any size; both free singly or clear at once.
#include "libpal/memory/mem_alloc_mgr.h"

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

// Puts two allocators behind one record of function pointers, which mgr_new fills and the slab and
// pool calls go through. The two kinds differ in the arena's item size and in the alloc pointer;
// freeing, clearing and destruction are shared. This adapter drops the size argument, because the
// slab's arena already knows its item size.
static void *slab_alloc(lbuf_t *b, size_t) { return lbuf_slab_malloc(b); }

static mem_alloc_mgr_t *mgr_new(size_t item_size, void *(*alloc)(lbuf_t *, size_t)) {
  auto *m = static_cast<mem_alloc_mgr_t *>(os_malloc0(sizeof(mem_alloc_mgr_t)));
  if (m == nullptr) return nullptr;
  lbuf_cfg_t cfg{};
  // The rest of the configuration stays zero, so these arenas have no name and run no item
  // callbacks.
  cfg.item_size = item_size;
  m->lbuf = lbuf_init(&cfg);
  if (m->lbuf == nullptr) {
    os_free(m);
    return nullptr;
  }
  m->kind = 0;
  m->alloc = alloc;
  m->free = lbuf_free;
  m->clear = lbuf_clear;
  m->destroy = lbuf_exit;
  return m;
}

static void mgr_exit(mem_alloc_mgr_t *m) {
  if (m == nullptr) return;
  // Destroying the arena releases the items still in it, so they need not be freed one by one
  // first.
  if (m->destroy) m->destroy(m->lbuf);
  os_free(m);
}

static void mgr_clear(mem_alloc_mgr_t *m) {
  if (m != nullptr && m->clear) m->clear(m->lbuf);
}

static void mgr_free(mem_alloc_mgr_t *m, void *data) {
  if (m->free) m->free(m->lbuf, data);
}

mem_alloc_mgr_t *mem_slab_mgr_init(int flag, void *arg, size_t item_size) {
  (void)arg;
  PL_ASSERT_TAG("pal", flag == 0, "0");
  // An item_size of 0 is accepted here, but lbuf_slab_malloc asserts that it is nonzero.
  return mgr_new(item_size, slab_alloc);
}

void mem_slab_mgr_exit(mem_alloc_mgr_t *m) { mgr_exit(m); }
void mem_slab_mgr_clear(mem_alloc_mgr_t *m) { mgr_clear(m); }
void *mem_slab_mgr_malloc(mem_alloc_mgr_t *m) { return m->alloc(m->lbuf, 0); }
void mem_slab_mgr_free(mem_alloc_mgr_t *m, void *data) { mgr_free(m, data); }

mem_alloc_mgr_t *mem_pool_mgr_init(int flag) {
  PL_ASSERT_TAG("pal", flag == 0, "0");
  // Item size 0 suits a pool, and lbuf_malloc already has the signature of the alloc pointer.
  return mgr_new(0, lbuf_malloc);
}

void mem_pool_mgr_exit(mem_alloc_mgr_t *m) { mgr_exit(m); }
void mem_pool_mgr_clear(mem_alloc_mgr_t *m) { mgr_clear(m); }
void *mem_pool_mgr_malloc(mem_alloc_mgr_t *m, size_t size) { return m->alloc(m->lbuf, size); }
void mem_pool_mgr_free(mem_alloc_mgr_t *m, void *data) { mgr_free(m, data); }
char *mem_pool_mgr_strdup(mem_alloc_mgr_t *m, const char *s) { return lbuf_strdup(m->lbuf, s); }
