// awk's per-run state and its memory: a small-block allocator over the run's
// own arena "awk_lbuf", so a whole run is released with the arena.
#include <cstring>
#include <new>

#include "applets/editors/awk_int.h"
#include "applets/libbb/libbb.h"
#include "libpal/memory/os_malloc.h"

namespace {

// Every block starts with this header; the data is 16-byte aligned.
struct blk_hdr {
  uint32_t cls;  // size class, or kBig
  uint32_t pad;
  uint64_t size; // usable bytes
};
// The data starts right after the header, so a header of another size would shift its alignment.
static_assert(sizeof(blk_hdr) == 16);

// Must stay outside the class numbers, since awk_free tells the two kinds of block apart by it.
constexpr uint32_t kBig = 0xFF;
constexpr size_t kMinBlock = 16;
constexpr size_t kChunk = 256 * 1024;

// Rounds up to a power of two from 16: 16 bytes give class 0, 17 give class 1 (32 bytes) and 100
// give class 3 (128 bytes). -1 means too large for the pool.
int class_of(size_t n) {
  size_t sz = kMinBlock;
  for (int c = 0; c < AWK_POOL_CLASSES; c++, sz <<= 1)
    if (n <= sz) return c;
  return -1;
}

}  // namespace

void *awk_alloc(awk_state_t *st, size_t n) {
  int c = class_of(n);
  if (c < 0) {
    auto *h = static_cast<blk_hdr *>(lbuf_malloc(st->lbuf, sizeof(blk_hdr) + n));
    if (h == nullptr) bb_die_oom();
    h->cls = kBig;
    h->size = n;
    return h + 1;
  }
  awk_pool_t &p = st->pool;
  if (void *f = p.free_list[c]) {
    // A free block stores the next pointer in its own data area. Its header is untouched, so class
    // and size still hold.
    p.free_list[c] = *static_cast<void **>(f);
    return f;
  }
  size_t sz = kMinBlock << c;
  size_t need = sizeof(blk_hdr) + sz;
  // What is left of the old chunk is abandoned until the arena goes. The largest class plus its
  // header must fit in kChunk, as the new chunk is not checked again.
  if (p.chunk_left < need) {
    p.chunk = static_cast<char *>(lbuf_malloc(st->lbuf, kChunk));
    if (p.chunk == nullptr) bb_die_oom();
    p.chunk_left = kChunk;
  }
  auto *h = reinterpret_cast<blk_hdr *>(p.chunk);
  p.chunk += need;
  p.chunk_left -= need;
  h->cls = (uint32_t)c;
  h->size = sz;
  return h + 1;
}

void *awk_zalloc(awk_state_t *st, size_t n) {
  void *p = awk_alloc(st, n);
  // Needed because recycled blocks still hold old contents.
  memset(p, 0, n);
  return p;
}

// Valid only for pointers from awk_alloc. Pool blocks report their class size, so a request for
// 100 bytes gives 128.
size_t awk_alloc_size(const void *p) { return (static_cast<const blk_hdr *>(p) - 1)->size; }

void awk_free(awk_state_t *st, void *p) {
  if (p == nullptr) return;
  blk_hdr *h = static_cast<blk_hdr *>(p) - 1;
  if (h->cls == kBig) {
    lbuf_free(st->lbuf, h);
    return;
  }
  *static_cast<void **>(p) = st->pool.free_list[h->cls];
  st->pool.free_list[h->cls] = p;
}

void *awk_realloc(awk_state_t *st, void *p, size_t n) {
  if (p == nullptr) return awk_alloc(st, n);
  size_t old = awk_alloc_size(p);
  // Blocks do not shrink, and growth within the class size costs nothing.
  if (n <= old) return p;
  void *q = awk_alloc(st, n);
  memcpy(q, p, old);
  awk_free(st, p);
  return q;
}

char *awk_strndup(awk_state_t *st, const char *s, size_t n) {
  char *d = static_cast<char *>(awk_alloc(st, n + 1));
  memcpy(d, s, n);
  d[n] = 0;
  return d;
}

awk_obuf_t::~awk_obuf_t() {
  if (p != inl) awk_free(st, p);
}

// Doubles until the text, n more bytes and a terminator fit: with cap 64, len 60 and n 10, 71
// bytes are needed and cap becomes 128.
void awk_obuf_t::grow(size_t n) {
  size_t nc = cap;
  while (len + n + 1 > nc) nc *= 2;
  char *q = static_cast<char *>(awk_alloc(st, nc));
  memcpy(q, p, len + 1 <= cap ? len + 1 : len);
  if (p != inl) awk_free(st, p);
  p = q;
  cap = nc;
}

void awk_tmp_t::release() {
  // A string marked fixed is not owned here, and an array is freed only if it also carries the
  // ownership flag.
  if (s != nullptr && !(flags & VF_FIXED)) awk_free(st, s);
  if ((flags & VF_ARRAY) && (flags & VF_OWNHASH)) awk_hash_free(st, x.array);
}

awk_state_t *awk_state_new(bb_str_req_t *req) {
  auto *st = static_cast<awk_state_t *>(os_calloc(1, sizeof(awk_state_t)));
  if (st == nullptr) return nullptr;
  static const lbuf_cfg_t cfg = {"awk_lbuf", nullptr, nullptr, nullptr, 0};
  st->lbuf = lbuf_init(&cfg);
  if (st->lbuf == nullptr) {
    os_free(st);
    return nullptr;
  }
  st->rand_seed = 1;
  st->t_tclass = B(TC_NEWLINE);
  // Descriptor 0 is a valid file, so the zeroed state needs an explicit "not open" value.
  st->iF.fd = -1;
  if (req != nullptr) {
    st->req = req;
    st->err = &req->error;
    st->out_proc = req->out_proc;
    st->out_ctx = req->out_ctx;
  }
  return st;
}

void awk_state_free(awk_state_t *st) {
  if (st == nullptr) return;
  // Compiled expressions hold memory of the C library's own.
  for (awk_re_t *re = st->re_list; re != nullptr; re = re->next) {
    if (re->have_re) regfree(&re->re);
    if (re->have_ire) regfree(&re->ire);
  }
  lbuf_exit(st->lbuf);
  os_free(st);
}
