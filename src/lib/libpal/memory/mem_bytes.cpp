// Unaligned loads and stores with optional byte swapping, the packing
// helpers, the memory facts and the random fill.
#include "libpal/memory/mem_bytes.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/os/posix/os_proc.h"
#include "libpal/os/posix/pl_clock.h"
#include "libpal/utils/pl_random.h"

// Moves integers in and out of byte buffers, joins texts or iovec pieces into one buffer, records
// page size and physical memory, and fills buffers with generator words. The typed accessors share
// two templates, and the four packing calls feed one loop through a callback that yields the next
// piece. The facts below hold 4096 and shift 12 until mem_init replaces them.
mem_info_t g_mem_info = {4096, 12, 0};

namespace {

// The width is picked at compile time; a type that is neither 2 nor 4 bytes wide takes the 64-bit
// swap.
template <typename T>
T swap_bytes(T v) {
  if constexpr (sizeof(T) == 2) return (T)__builtin_bswap16(v);
  else if constexpr (sizeof(T) == 4) return (T)__builtin_bswap32(v);
  else return (T)__builtin_bswap64(v);
}

template <typename T>
T get(int swap, const void *buf, size_t off) {
  T v;
  // Copying through memcpy lets off be any byte position; a cast pointer would need an aligned
  // address.
  memcpy(&v, static_cast<const char *>(buf) + off, sizeof v);
  return swap ? swap_bytes(v) : v;
}

template <typename T>
void put(int swap, void *buf, size_t off, T v) {
  if (swap == 1) v = swap_bytes(v);
  memcpy(static_cast<char *>(buf) + off, &v, sizeof v);
}

// Packs pieces: strict ones fail when a piece does not fit, cut ones fill
// the rest with the piece's head and end it with a NUL.
template <typename Next>
int pack(char *buf, size_t size, bool cut, bool with_nul, Next next) {
  size_t used = 0;
  const char *p;
  size_t n;
  while (next(&p, &n)) {
    // with_nul counts the terminator as part of the piece, so "abc" needs 4 bytes.
    size_t need = n + (with_nul ? 1 : 0);
    size_t room = size - used;
    // Cut mode without terminators also stops on an exact fit, since the last byte must become the
    // NUL: 8 bytes into a room of 8 keep 7.
    if (need > room || (cut && !with_nul && need == room)) {
      if (!cut) {
        size_t slen = need, blen = room;
        PL_ASSERT_RET(slen <= blen, -1);
      }
      // A full buffer ends packing here, before room - 1 could wrap around.
      if (room == 0) break;
      memcpy(buf + used, p, room - 1);
      buf[size - 1] = '\0';
      return (int)size;
    }
    memcpy(buf + used, p, n);
    used += n;
    if (with_nul) buf[used++] = '\0';
  }
  return (int)used;
}

int add_strs(char *buf, size_t size, bool cut, va_list ap) {
  // The cut flag doubles as with_nul, so texts that may be cut each carry a NUL and strict ones
  // carry none.
  return pack(buf, size, cut, cut, [&](const char **p, size_t *n) {
    const char *s = va_arg(ap, const char *);
    if (s == nullptr) return false;
    *p = s, *n = strlen(s);
    return true;
  });
}

int add_iov(char *buf, size_t size, const struct iovec *v, int count, bool cut) {
  int i = 0;
  // Pieces never get a NUL of their own; in cut mode one appears only where a piece was cut.
  return pack(buf, size, cut, false, [&](const char **p, size_t *n) {
    if (i >= count) return false;
    *p = static_cast<const char *>(v[i].iov_base), *n = v[i].iov_len;
    i++;
    return true;
  });
}

}  // namespace

uint16_t mem_get_u16(int swap, const void *buf, size_t off) { return get<uint16_t>(swap, buf, off); }
uint32_t mem_get_u32(int swap, const void *buf, size_t off) { return get<uint32_t>(swap, buf, off); }
uint64_t mem_get_u64(int swap, const void *buf, size_t off) { return get<uint64_t>(swap, buf, off); }
void mem_put_u16(int swap, void *buf, size_t off, uint16_t v) { put(swap, buf, off, v); }
void mem_put_u32(int swap, void *buf, size_t off, uint32_t v) { put(swap, buf, off, v); }
void mem_put_u64(int swap, void *buf, size_t off, uint64_t v) { put(swap, buf, off, v); }

int mem_add_strs(char *buf, size_t size, ...) {
  va_list ap;
  va_start(ap, size);
  int r = add_strs(buf, size, false, ap);
  va_end(ap);
  return r;
}

int mem_add_strs_z(char *buf, size_t size, ...) {
  va_list ap;
  va_start(ap, size);
  int r = add_strs(buf, size, true, ap);
  va_end(ap);
  return r;
}

int mem_add_iov(char *buf, size_t size, const struct iovec *pieces, int count) {
  return add_iov(buf, size, pieces, count, false);
}
int mem_add_iov_z(char *buf, size_t size, const struct iovec *pieces, int count) {
  return add_iov(buf, size, pieces, count, true);
}

int mem_init() {
  long ps = sysconf(_SC_PAGESIZE);
  if (ps < 1) {
    PL_LOG(LOG_LV_WARN, "pal", "mem_pagesize get failed fix=4096");
    ps = 4096;
  }
  // Ends as the largest shift with 1 << shift not above the page size: 4096 gives 12, 16384 gives
  // 14.
  int shift = 0;
  while ((1L << (shift + 1)) <= ps) shift++;
  g_mem_info.page_size = (int)ps;
  g_mem_info.page_shift = shift;
  PL_LOG(LOG_LV_VERB, "pal", "pagesize=%d\n", (int)ps);
  g_mem_info.phys_mem = os_phys_mem();
  return 0;
}

int memory_random_imp(int source, void *buf, size_t n) {
  PL_ASSERT_RET(buf, -1);
  auto *out = static_cast<unsigned char *>(buf);
  auto word = [source] { return source == 0 ? pl_xorshift32() : pl_rand32(); };
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t w = word();
    memcpy(out + i, &w, 4);
  }
  // The last 1 to 3 bytes take part of one more word: n = 10 uses two whole words and 2 bytes of a
  // third.
  if (i < n) {
    uint32_t w = word();
    memcpy(out + i, &w, n - i);
  }
  return (int)n;
}

int mem_random(void *buf, size_t n) { return memory_random_imp(0, buf, n); }

int mem_random_rand(void *buf, size_t n) {
  srand((unsigned)os_mclock_ms());
  return memory_random_imp(1, buf, n);
}
