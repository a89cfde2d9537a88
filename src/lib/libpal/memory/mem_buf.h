// Growable byte buffer mem_buf_t: capacity in 4096-byte steps and always a
// NUL after the data, so its contents can be read as a text at any time.
#pragma once
#include <cstddef>

// Invariants: capacity is 0 or a multiple of MEM_BUF_BLOCK; once data exists,
// length < capacity and data[length] == 0. The buffer owns data.
struct mem_buf_t {
  char *data;
  size_t length;
  size_t capacity;
};

enum : size_t { MEM_BUF_BLOCK = 4096 };

void mem_buf_zero(mem_buf_t *b);
int mem_buf_init(mem_buf_t *b, size_t n);
// Capacity at least n (rounded up to the block); -1 leaves the buffer unchanged.
int mem_buf_reserve(mem_buf_t *b, size_t n);
// Appends n bytes and a NUL; growth reserves twice the need. 0 or -1.
int mem_buf_append(mem_buf_t *b, const void *data, size_t n);
// Length n with the contents kept (bytes past the old length are undefined),
// and the NUL after them. 0 or -1.
int mem_buf_set_len(mem_buf_t *b, size_t n);
void mem_buf_clear(mem_buf_t *b);
void mem_buf_free(mem_buf_t *b);
