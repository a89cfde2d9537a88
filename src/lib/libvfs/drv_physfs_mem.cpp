// A PhysicsFS stream over a memory block: reads, seeks and copies; the
// primary stream is freed by its owner, copies when PhysicsFS drops them.
#include "libvfs/drv_physfs_mem.h"

#include <cstdint>
#include <cstring>
#include <new>

#include <physfs.h>

namespace {

// Presents a block of memory to PhysicsFS as a stream, so an archive can be mounted without a
// file. Each stream keeps its own position behind the opaque pointer, while duplicates share the
// same bytes, which must therefore outlive them all. One builder makes both the primary stream and
// the copies; only the flag that decides who frees them differs.
struct mem_io_t {
  const uint8_t *buf;
  uint64_t len;
  uint64_t pos;
  bool primary;
};

mem_io_t *info(PHYSFS_Io *io) { return static_cast<mem_io_t *>(io->opaque); }

PHYSFS_sint64 io_read(PHYSFS_Io *io, void *buf, PHYSFS_uint64 len) {
  mem_io_t *m = info(io);
  // io_seek keeps pos at or below len, so the subtraction cannot wrap. With len 10, pos 8 and a
  // request for 5, 2 bytes are copied; at the end, 0.
  uint64_t n = m->len - m->pos < len ? m->len - m->pos : len;
  memcpy(buf, m->buf + m->pos, (size_t)n);
  m->pos += n;
  return (PHYSFS_sint64)n;
}

PHYSFS_sint64 io_write(PHYSFS_Io *, const void *, PHYSFS_uint64) { return -1; }

int io_seek(PHYSFS_Io *io, PHYSFS_uint64 pos) {
  if (pos > info(io)->len) return 0;
  info(io)->pos = pos;
  return 1;
}

PHYSFS_sint64 io_tell(PHYSFS_Io *io) { return (PHYSFS_sint64)info(io)->pos; }
PHYSFS_sint64 io_length(PHYSFS_Io *io) { return (PHYSFS_sint64)info(io)->len; }
int io_flush(PHYSFS_Io *) { return 1; }

PHYSFS_Io *make(const uint8_t *buf, uint64_t len, bool primary);

PHYSFS_Io *io_duplicate(PHYSFS_Io *io) { return make(info(io)->buf, info(io)->len, false); }

void io_destroy(PHYSFS_Io *io) {
  // Ignoring the primary here leaves its one release to mem_io_free and prevents a double delete.
  if (info(io)->primary) return;
  delete info(io);
  delete io;
}

PHYSFS_Io *make(const uint8_t *buf, uint64_t len, bool primary) {
  auto *m = new (std::nothrow) mem_io_t{buf, len, 0, primary};
  auto *io = new (std::nothrow) PHYSFS_Io{};
  // Either allocation can fail alone, and deleting null is harmless.
  if (m == nullptr || io == nullptr) {
    delete m;
    delete io;
    return nullptr;
  }
  io->version = 0;
  io->opaque = m;
  io->read = io_read;
  io->write = io_write;
  io->seek = io_seek;
  io->tell = io_tell;
  io->length = io_length;
  io->duplicate = io_duplicate;
  io->flush = io_flush;
  io->destroy = io_destroy;
  return io;
}

}  // namespace

PHYSFS_Io *mem_io_new(const void *buf, size_t len) { return make(static_cast<const uint8_t *>(buf), len, true); }

void mem_io_free(PHYSFS_Io *io) {
  if (io == nullptr) return;
  delete info(io);
  delete io;
}
