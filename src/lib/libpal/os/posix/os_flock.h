// Whole-file advisory locks and single-call writes on a system descriptor,
// for files that several processes append to at once (the log file).
#pragma once
#include <cstddef>
#include <sys/types.h>

enum : int { OS_FLOCK_SH = 1, OS_FLOCK_EX = 2, OS_FLOCK_UN = 8 };

// Takes (waiting) or drops a lock on the whole open file; the lock belongs to
// the open file, not the process, so other descriptors of the file do not
// release it. 0, or -1 with errno.
int os_flock(int fd, int how);
// One write call (repeated only when a signal interrupts it before any byte
// is written): on a descriptor opened for appending, the bytes land together
// at the end of the file. The bytes written, or -1 with errno.
ssize_t os_write_once(int fd, const void *data, size_t len);
