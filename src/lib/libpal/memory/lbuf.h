// Memory arenas: every allocation is an item on the arena's doubly linked
// list, so all of a command's or parser's memory can be released at once.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "libpal/os/posix/os_mutex.h"

using lbuf_item_proc_t = void (*)(void *data, void *ctx);

// Creation parameters; item_size 0 makes an arena of items of any size.
struct lbuf_cfg_t {
  const char *name;
  lbuf_item_proc_t init_proc;  // called on a new item before it is linked
  lbuf_item_proc_t free_proc;  // called on an item before its memory goes
  void *ctx;
  size_t item_size;
};

struct lbuf_link_t {
  lbuf_link_t *next;
  lbuf_link_t *prev;
};

// One item: the links, padding and the size word, then the data (aligned as
// the system allocator aligns), then 4 spare bytes. The size word lies just
// in front of the data.
struct lbuf_item_t {
  lbuf_link_t link;
  uint32_t pad[3];
  uint32_t size;
};
static_assert(sizeof(lbuf_item_t) % alignof(std::max_align_t) == 0);

// The arena. The list is guarded by the mutex for allocation, single frees
// and lookups; clearing, destruction and iteration belong to the owner alone.
// held_tid is the thread id of a caller holding the lock through lbuf_lock
// (0 when none): that thread's own calls do not lock again.
struct lbuf_t {
  lbuf_link_t head;  // an empty list points to itself
  char *name;
  void *ctx;
  size_t item_size;
  lbuf_item_proc_t init_proc;
  lbuf_item_proc_t free_proc;
  uint64_t count;  // allocations minus single frees
  mutex_t mutex;
  std::atomic<int> held_tid;
};

struct lbuf_iter_t {
  lbuf_link_t *cur;
  lbuf_link_t *end;
};

lbuf_t *lbuf_init(const lbuf_cfg_t *cfg);
void lbuf_exit(lbuf_t *b);
void lbuf_clear(lbuf_t *b);

void *lbuf_malloc(lbuf_t *b, size_t n);
void *lbuf_malloc0(lbuf_t *b, size_t n);
void *lbuf_malloc_imp(lbuf_t *b, size_t n, int zero);
void *lbuf_slab_malloc(lbuf_t *b);
void *lbuf_slab_malloc0(lbuf_t *b);
char *lbuf_strdup(lbuf_t *b, const char *s);
char *lbuf_strndup(lbuf_t *b, const char *s, size_t n);
char *lbuf_printf(lbuf_t *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int lbuf_vasprintf(lbuf_t *b, char **out, const char *fmt, va_list ap);
void lbuf_free(lbuf_t *b, void *data);
void *lbuf_realloc(lbuf_t *b, void *data, size_t n);

uint64_t lbuf_get_count(lbuf_t *b);
int lbuf_has_item(lbuf_t *b, const void *data);
void lbuf_lock(lbuf_t *b);
void lbuf_unlock(lbuf_t *b);

void lbuf_iter_init(lbuf_t *b, lbuf_iter_t *iter);
void *lbuf_iter_next(lbuf_iter_t *iter);
