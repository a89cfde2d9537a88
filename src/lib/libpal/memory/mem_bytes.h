// Byte-order-aware loads and stores at any offset, packing of texts and
// pieces into one buffer, the memory facts taken at start-up and the
// random fill behind the "random" device (not a cryptographic source).
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/uio.h>

// The value at off, byte-swapped when swap is non-zero.
uint16_t mem_get_u16(int swap, const void *buf, size_t off);
uint32_t mem_get_u32(int swap, const void *buf, size_t off);
uint64_t mem_get_u64(int swap, const void *buf, size_t off);
// Stores value at off, byte-swapped when swap is exactly 1.
void mem_put_u16(int swap, void *buf, size_t off, uint16_t value);
void mem_put_u32(int swap, void *buf, size_t off, uint32_t value);
void mem_put_u64(int swap, void *buf, size_t off, uint64_t value);

// The texts (ending with a null) back to back, no terminator: the total
// length, or -1 when one does not fit (nothing is cut).
int mem_add_strs(char *buf, size_t size, ...);
// Each text with its NUL; one that does not fit is cut to fill the rest of
// the buffer with a NUL last, and packing stops. Bytes used.
int mem_add_strs_z(char *buf, size_t size, ...);
int mem_add_iov(char *buf, size_t size, const struct iovec *pieces, int count);
int mem_add_iov_z(char *buf, size_t size, const struct iovec *pieces, int count);

struct mem_info_t {
  int page_size;
  int page_shift;
  uint64_t phys_mem;
};
extern mem_info_t g_mem_info;
int mem_init();

// n bytes of generator words: source 0 the xorshift generator, 1 the C
// library's rand pair. n, or -1 for a null buffer.
int memory_random_imp(int source, void *buf, size_t n);
int mem_random(void *buf, size_t n);
int mem_random_rand(void *buf, size_t n);
