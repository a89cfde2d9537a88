// The memory pipe of "net://mem" connections: bytes written are read back
// in order from one growing buffer.
#pragma once
#include <cstddef>

struct net_mem_pipe_t {
  char *data;
  size_t size;      // bytes held, read ones included
  size_t capacity;  // grows in steps of 4096 bytes
  size_t rpos;      // next byte to read
  size_t written;   // bytes written since the last read
};

net_mem_pipe_t *net_mem_new();
void net_mem_free(net_mem_pipe_t *m);
// Up to n bytes from the read position: the count, 0 when nothing is held.
int net_mem_read(net_mem_pipe_t *m, void *buf, int n);
// Drops the bytes already read, then appends: n, or -1 without memory.
int net_mem_write(net_mem_pipe_t *m, const void *data, int n);
