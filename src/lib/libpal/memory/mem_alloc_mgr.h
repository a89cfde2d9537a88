// Slab and pool managers: an arena of fixed-size items (slab) or of items of
// any size (pool) behind a small table of operations, for the AVL tree.
#pragma once
#include <cstddef>

#include "libpal/memory/lbuf.h"

struct mem_alloc_mgr_t {
  int kind;  // 0: the only kind there is
  lbuf_t *lbuf;
  void *reserved;
  void *(*alloc)(lbuf_t *b, size_t size);  // the slab ignores size
  void (*free)(lbuf_t *b, void *data);
  void (*clear)(lbuf_t *b);
  void (*destroy)(lbuf_t *b);
};

// flag must be 0 (anything else ends the process); arg is not read.
mem_alloc_mgr_t *mem_slab_mgr_init(int flag, void *arg, size_t item_size);
void mem_slab_mgr_exit(mem_alloc_mgr_t *m);
void mem_slab_mgr_clear(mem_alloc_mgr_t *m);
void *mem_slab_mgr_malloc(mem_alloc_mgr_t *m);
void mem_slab_mgr_free(mem_alloc_mgr_t *m, void *data);

mem_alloc_mgr_t *mem_pool_mgr_init(int flag);
void mem_pool_mgr_exit(mem_alloc_mgr_t *m);
void mem_pool_mgr_clear(mem_alloc_mgr_t *m);
void *mem_pool_mgr_malloc(mem_alloc_mgr_t *m, size_t size);
void mem_pool_mgr_free(mem_alloc_mgr_t *m, void *data);
char *mem_pool_mgr_strdup(mem_alloc_mgr_t *m, const char *s);
