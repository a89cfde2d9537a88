// Allocation for the applets: every block comes from the "libbb" arena, and
// a failure ends the applet with "out of memory"; the short-lived text ring.
#include <cstring>
#include <sys/mman.h>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"

// Serves memory from one arena held in bb_lbuf, which arena() creates on first use. The
// duplicating, formatting and vector helpers build on the allocators that end the applet, so their
// callers get no failure to check. bb_free and bb_malloc_or_warn read bb_lbuf directly and so
// never create it. The text ring owns up to four arena blocks, while the mappings bypass the arena
// and need bb_munmap.
static lbuf_t *arena() {
  if (bb_lbuf == nullptr) bb_lbuf_init();
  if (bb_lbuf == nullptr) bb_die_oom();
  return bb_lbuf;
}

void *bb_xmalloc(size_t n) {
  void *p = lbuf_malloc(arena(), n);
  if (p == nullptr && n > 0) bb_die_oom();
  return p;
}

void *bb_xzalloc(size_t n) {
  void *p = lbuf_malloc0(arena(), n);
  if (p == nullptr && n > 0) bb_die_oom();
  return p;
}

void *bb_xrealloc(void *p, size_t n) {
  void *q = lbuf_realloc(arena(), p, n);
  if (q == nullptr && n > 0) bb_die_oom();
  return q;
}

void bb_free(void *p) {
  if (p && bb_lbuf) lbuf_free(bb_lbuf, p);
}

char *bb_xstrdup(const char *s) {
  if (s == nullptr) return nullptr;
  return static_cast<char *>(bb_xmemdup(s, strlen(s) + 1));
}

char *bb_xstrndup(const char *s, size_t n) {
  if (s == nullptr) return nullptr;
  size_t len = strnlen(s, n);
  auto *d = static_cast<char *>(bb_xmalloc(len + 1));
  memcpy(d, s, len);
  d[len] = '\0';
  return d;
}

void *bb_xmemdup(const void *p, size_t n) {
  void *d = bb_xmalloc(n);
  if (n) memcpy(d, p, n);
  return d;
}

void *bb_malloc_or_warn(size_t n) {
  void *p = bb_lbuf ? lbuf_malloc(bb_lbuf, n) : nullptr;
  if (p == nullptr && n > 0) bb_simple_error_msg("out of memory");
  return p;
}

char *bb_xasprintf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char *s = nullptr;
  int r = lbuf_vasprintf(arena(), &s, fmt, ap);
  va_end(ap);
  if (r < 0 || s == nullptr) bb_die_oom();
  return s;
}

// The low byte of size_and_shift is a shift, the rest the element size. With 0x803, step and size
// are both 8: index 0 allocates 9 elements, index 8 grows to 17 and clears from element 8 on,
// other indexes up to 15 change nothing. Indexes must therefore come in order; a zeroed element
// always follows the newest.
void *bb_vector_grow(void *vector, unsigned size_and_shift, int index) {
  int step = 1 << (size_and_shift & 0xff);
  size_t elem = size_and_shift >> 8;
  if ((index & (step - 1)) == 0) {
    size_t old = (size_t)index * elem, add = (size_t)(step + 1) * elem;
    auto *v = static_cast<char *>(bb_xrealloc(vector, old + add));
    memset(v + old, 0, add);
    vector = v;
  }
  return vector;
}

// ---- the ring of short-lived texts ----

static char *g_ring[4];
static unsigned g_ring_next;

// Clears the slots without freeing them, as the texts belonged to the arena being reset.
static void ring_forget() {
  memset(g_ring, 0, sizeof g_ring);
  g_ring_next = 0;
}

// Takes ownership of text, which must come from the arena; the fourth later call frees it.
char *bb_remember_text(char *text) {
  // The static initializer registers the hook once, at the first call.
  static bool hooked = bb_lbuf_on_reset(ring_forget) == 0;
  (void)hooked;
  char *&slot = g_ring[g_ring_next];
  bb_free(slot);
  slot = text;
  g_ring_next = (g_ring_next + 1) % 4;
  return text;
}

// ---- mappings ----

void *bb_mmap_anon(size_t n) {
  void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void *bb_xmmap_anon(size_t n) {
  void *p = bb_mmap_anon(n);
  if (p == nullptr) bb_die_oom();
  return p;
}

void *bb_mmap_read(int os_fd, size_t n, off_t offset) {
  void *p = mmap(nullptr, n, PROT_READ, MAP_PRIVATE, os_fd, offset);
  return p == MAP_FAILED ? nullptr : p;
}

int bb_munmap(void *p, size_t n) { return munmap(p, n); }
