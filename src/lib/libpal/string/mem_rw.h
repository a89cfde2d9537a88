// In-memory input and output of a pipeline stage: a reader over a private copy of some bytes and a writer that
// collects bytes in a growable buffer; the writer's bytes can become the next stage's reader without a copy.
#pragma once
#include <cstddef>
#include <cstdint>

struct mem_reader_t {
  char *data;  // heap copy, NUL after the last byte
  uint32_t pos;
  uint32_t length;
};

// Byte buffer of the writer: capacity is a multiple of 4096 and data[length] is NUL once data exists.
struct mem_writer_t {
  char *data;
  uint32_t length;
  uint32_t capacity;
};

mem_reader_t *mem_reader_new(const void *data, size_t length);  // NULL when memory runs out
int mem_reader_free(mem_reader_t *r);
// Copies min(n, length - pos) bytes from the position and advances it; 0 at the end.
int mem_reader_read(mem_reader_t *r, void *dst, size_t n);
// Replaces the reader's data by the writer's collected bytes (position 0) and leaves the writer empty.
int mem_reader_load(mem_reader_t *r, mem_writer_t *w);

mem_writer_t *mem_writer_new();  // over a 4096-byte buffer; NULL when memory runs out
int mem_writer_free(mem_writer_t *w);
// Appends; n, or -1 when the buffer cannot grow (what was collected stays).
int mem_writer_write(mem_writer_t *w, const void *data, size_t n);
// Hands the collected bytes (NUL-terminated; w->length tells how many, read it first) to the caller, who frees
// them with os_free; NULL when nothing was written. The writer is left empty.
int mem_writer_detach(mem_writer_t *w, char **out);
int mem_writer_clear(mem_writer_t *w);
