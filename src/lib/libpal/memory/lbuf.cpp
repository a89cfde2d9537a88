// Memory arenas: one heap block per item, linked into the arena's list;
// a single free unlinks in constant time, clearing walks the list once.
#include "libpal/memory/lbuf.h"

#include <cstring>
#include <new>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_thread.h"

namespace {

// Hands out heap blocks whose header sits directly in front of the data, so a data pointer leads
// back to its list links by a fixed offset. The links form a circle through the arena's head.
// Allocation, growth and single frees do their heap work and callbacks outside the mutex and take
// it just to change the list and the count. A thread that called lbuf_lock can still use these
// calls, since arena_lock recognises its thread id. lbuf_exit clears the items before it releases
// the arena itself.
constexpr size_t kSpare = 4;  // spare bytes after the data
// Keeps header, data and spare bytes together within 32 bits, so n fits the item's size word and
// the total in item_alloc cannot wrap.
constexpr size_t kMaxData = UINT32_MAX - sizeof(lbuf_item_t) - kSpare;

// Valid just for pointers an arena returned; anything else yields a bogus header.
lbuf_item_t *item_of(const void *data) {
  return reinterpret_cast<lbuf_item_t *>(const_cast<char *>(static_cast<const char *>(data)) - sizeof(lbuf_item_t));
}
// The link is the item's first member, so both share one address. lbuf_clear relies on this when
// it frees the link pointer.
void *data_of(lbuf_link_t *l) { return reinterpret_cast<char *>(l) + sizeof(lbuf_item_t); }

// Takes the arena's mutex unless the calling thread holds it through
// lbuf_lock. The thread id is read only when some thread holds the arena.
class arena_lock {
 public:
  explicit arena_lock(lbuf_t *b) : b_(b) {
    // Relaxed order is enough: a thread has to recognise just its own id, which it stored itself,
    // and any other value makes it take the mutex.
    int held = b->held_tid.load(std::memory_order_relaxed);
    locked_ = held == 0 || held != os_get_tid();
    if (locked_) mutex_lock(&b_->mutex);
  }
  ~arena_lock() {
    if (locked_) mutex_unlock(&b_->mutex);
  }
  arena_lock(const arena_lock &) = delete;
  arena_lock &operator=(const arena_lock &) = delete;

 private:
  lbuf_t *b_;
  // Remembers the constructor's decision, so the destructor releases the mutex only if this object
  // took it.
  bool locked_;
};

// The head acts as a sentinel: in an empty list head.prev is the head itself, so the first item
// needs no special case.
void link_tail(lbuf_t *b, lbuf_link_t *l) {
  l->prev = b->head.prev;
  l->next = &b->head;
  b->head.prev->next = l;
  b->head.prev = l;
}

void unlink(lbuf_link_t *l) {
  l->prev->next = l->next;
  l->next->prev = l->prev;
}

// A raw item, neither linked nor passed to the init callback.
lbuf_item_t *item_alloc(size_t n, int zero) {
  if (n > kMaxData) return nullptr;
  size_t total = sizeof(lbuf_item_t) + n + kSpare;
  auto *it = static_cast<lbuf_item_t *>(zero ? os_malloc0(total) : os_malloc(total));
  if (it == nullptr) return nullptr;
  it->size = static_cast<uint32_t>(n);
  return it;
}

}  // namespace

lbuf_t *lbuf_init(const lbuf_cfg_t *cfg) {
  void *mem = os_malloc0(sizeof(lbuf_t));
  if (mem == nullptr) return nullptr;
  // Constructed in place because the struct holds a std::atomic; lbuf_exit runs the matching
  // destructor by hand.
  auto *b = new (mem) lbuf_t{};
  b->head.next = b->head.prev = &b->head;
  if (cfg != nullptr) {
    if (cfg->name != nullptr && (b->name = os_strdup(cfg->name)) == nullptr) {
      os_free(b);
      return nullptr;
    }
    b->item_size = cfg->item_size;
    b->init_proc = cfg->init_proc;
    b->free_proc = cfg->free_proc;
    b->ctx = cfg->ctx;
  }
  mutex_init(&b->mutex);
  return b;
}

void lbuf_exit(lbuf_t *b) {
  if (b == nullptr) return;
  lbuf_clear(b);
  mutex_exit(&b->mutex);
  os_free(b->name);
  b->~lbuf_t();
  os_free(b);
}

void lbuf_clear(lbuf_t *b) {
  if (b == nullptr) return;
  lbuf_link_t *l = b->head.next;
  while (l != &b->head) {
    // The successor must be read before the free, which destroys the link.
    lbuf_link_t *next = l->next;
    if (b->free_proc) b->free_proc(data_of(l), b->ctx);
    os_free(l);
    l = next;
  }
  b->head.next = b->head.prev = &b->head;
  b->count = 0;
}

void *lbuf_malloc_imp(lbuf_t *b, size_t n, int zero) {
  lbuf_item_t *it = item_alloc(n, zero);
  if (it == nullptr) return nullptr;
  void *data = data_of(&it->link);
  if (b->init_proc) b->init_proc(data, b->ctx);
  {
    arena_lock g(b);
    link_tail(b, &it->link);
    b->count++;
  }
  return data;
}

void *lbuf_malloc(lbuf_t *b, size_t n) { return lbuf_malloc_imp(b, n, 0); }
void *lbuf_malloc0(lbuf_t *b, size_t n) { return lbuf_malloc_imp(b, n, 1); }

void *lbuf_slab_malloc(lbuf_t *b) {
  PL_ASSERT_RET_TAG("pal", b->item_size != 0, "B->item_size != 0", nullptr);
  return lbuf_malloc_imp(b, b->item_size, 0);
}

void *lbuf_slab_malloc0(lbuf_t *b) {
  PL_ASSERT_RET_TAG("pal", b->item_size != 0, "B->item_size != 0", nullptr);
  return lbuf_malloc_imp(b, b->item_size, 1);
}

char *lbuf_strdup(lbuf_t *b, const char *s) {
  size_t n = strlen(s) + 1;
  auto *p = static_cast<char *>(lbuf_malloc(b, n));
  if (p != nullptr) memcpy(p, s, n);
  return p;
}

char *lbuf_strndup(lbuf_t *b, const char *s, size_t n) {
  size_t len = os_strnlen(s, n);
  auto *p = static_cast<char *>(lbuf_malloc(b, len + 1));
  if (p == nullptr) return nullptr;
  memcpy(p, s, len);
  p[len] = 0;
  return p;
}

// Adapts lbuf_malloc to a context-first signature; lbuf_vasprintf passes it on with the arena as
// context.
static void *lbuf_alloc_ctx(void *ctx, size_t n) { return lbuf_malloc(static_cast<lbuf_t *>(ctx), n); }

int lbuf_vasprintf(lbuf_t *b, char **out, const char *fmt, va_list ap) {
  return os_vasprintf_imp(out, fmt, ap, reinterpret_cast<void *>(&lbuf_alloc_ctx), b);
}

char *lbuf_printf(lbuf_t *b, const char *fmt, ...) {
  char *out = nullptr;
  va_list ap;
  va_start(ap, fmt);
  int n = lbuf_vasprintf(b, &out, fmt, ap);
  va_end(ap);
  return n < 0 ? nullptr : out;
}

void lbuf_free(lbuf_t *b, void *data) {
  if (data == nullptr) return;
  // The callback runs while the data is intact and before this call takes the mutex.
  if (b->free_proc) b->free_proc(data, b->ctx);
  lbuf_item_t *it = item_of(data);
  {
    arena_lock g(b);
    unlink(&it->link);
    b->count--;
  }
  os_free(it);
}

// A growing item moves to a new block; the callbacks do not run, because
// the data lives on unchanged in its new place. Items never shrink.
void *lbuf_realloc(lbuf_t *b, void *data, size_t n) {
  if (data == nullptr) return lbuf_malloc(b, n);
  if (n == 0) {
    lbuf_free(b, data);
    return nullptr;
  }
  lbuf_item_t *old = item_of(data);
  // The recorded size stays as it was: an item of 100 bytes cut to 40 still has size 100, so
  // growing it to 90 later also returns the same pointer.
  if (n <= old->size) return data;
  lbuf_item_t *it = item_alloc(n, 0);
  // The old item is still linked and valid here, so the caller keeps its data after a failed
  // growth.
  if (it == nullptr) return nullptr;
  memcpy(data_of(&it->link), data, old->size);
  {
    arena_lock g(b);
    // The new item takes the old one's place in the list.
    it->link.prev = old->link.prev;
    it->link.next = old->link.next;
    it->link.prev->next = &it->link;
    it->link.next->prev = &it->link;
  }
  os_free(old);
  return data_of(&it->link);
}

uint64_t lbuf_get_count(lbuf_t *b) {
  arena_lock g(b);
  return b->count;
}

// Compares addresses without reading through data, so a pointer from elsewhere may be asked about.
// The cost grows with the number of items.
int lbuf_has_item(lbuf_t *b, const void *data) {
  if (data == nullptr) return 0;
  arena_lock g(b);
  for (lbuf_link_t *l = b->head.next; l != &b->head; l = l->next)
    if (data_of(l) == data) return 1;
  return 0;
}

void lbuf_lock(lbuf_t *b) {
  mutex_lock(&b->mutex);
  b->held_tid.store(os_get_tid(), std::memory_order_relaxed);
}

void lbuf_unlock(lbuf_t *b) {
  // The id is cleared while the mutex is still held; doing it afterwards could wipe the id of the
  // next holder.
  b->held_tid.store(0, std::memory_order_relaxed);
  mutex_unlock(&b->mutex);
}

void lbuf_iter_init(lbuf_t *b, lbuf_iter_t *iter) {
  PL_ASSERT(iter != NULL);
  iter->end = &b->head;
  iter->cur = b->head.next;
}

void *lbuf_iter_next(lbuf_iter_t *iter) {
  PL_ASSERT(iter != NULL);
  if (iter->cur == iter->end) return nullptr;
  lbuf_link_t *l = iter->cur;
  // The cursor moves on before the item is returned, so the caller may free that item and
  // continue. Freeing the one after it would leave the cursor dangling.
  iter->cur = l->next;
  return data_of(l);
}
