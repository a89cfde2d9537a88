// A PhysicsFS stream over a memory block that the archive driver owns, so a
// memory image's stream is freed at its unmount whatever the library does.
#pragma once
#include <cstddef>

struct PHYSFS_Io;

// The primary stream over [buf, buf + len); the memory stays the caller's.
PHYSFS_Io *mem_io_new(const void *buf, size_t len);
// Frees the primary stream once PhysicsFS no longer holds it (after a
// successful unmount or a failed mount). Its copies free themselves.
void mem_io_free(PHYSFS_Io *io);
