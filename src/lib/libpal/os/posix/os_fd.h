// The portable descriptor table of the applets: small integers naming file
// objects, with 0, 1 and 2 on the standard objects at start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct os_file_t;

// Portable open flags, the dialect of os_fd_open and os_file_open2 (not the
// file object's OS_FILE_* flags): the access in the low two bits (3 is no
// valid access), then the system's open bits. OS_O_DIRECT has none.
enum : uint32_t {
  OS_O_RDONLY = 0,
  OS_O_WRONLY = 1,
  OS_O_RDWR = 2,
  OS_O_ACCMODE = 3,
  OS_O_CREAT = 0x4,
  OS_O_APPEND = 0x8,
  OS_O_TRUNC = 0x10,
  OS_O_DIRECT = 0x20,
  OS_O_EXCL = 0x40,
  OS_O_NOFOLLOW = 0x80,
  OS_O_NONBLOCK = 0x100,
  OS_O_FSYNC = 0x200,
  OS_O_DIRECTORY = 0x800,
  OS_O_CLOEXEC = 0x1000,
};

// Makes the table with the standard objects in 0, 1 and 2 (done on first use
// too); os_fd_table_exit closes every other object and frees the table.
int os_fd_table_init();
void os_fd_table_exit();

// Opens with the portable open flags OS_O_* (os_file_open2; new files get 0666 less
// the umask) into the lowest empty slot. The qxfile standard stream of slots
// 0..2 follows the object there. The descriptor, or -1.
int os_fd_open(const char *path, uint32_t portable_flags);
// Empties the slot and closes its object; the standard objects are never
// closed here, and the standard stream of slots 0..2 goes back to its own
// object. An empty slot gives 0, one outside the table -1.
int os_fd_close(int fd);
ssize_t os_fd_read(int fd, void *buf, size_t len);
ssize_t os_fd_write(int fd, const void *data, size_t len);
ssize_t os_fd_pread(int fd, void *buf, size_t len, int64_t off);
ssize_t os_fd_pwrite(int fd, const void *data, size_t len, int64_t off);
int64_t os_fd_lseek(int fd, int64_t off, int whence);
// Puts standard object fd back into slot fd (0..2) and its standard stream
// back onto it, closing the object the slot held instead. 0, or -1 for a
// descriptor outside 0..2.
int os_fd_std_restore(int fd);
// Moves the object of from into slot to (both must hold objects), closing
// the one that was in to; from becomes empty. Returns to, or -1.
int os_fd_dup2(int from, int to);
// The object of a descriptor, or null.
os_file_t *os_fd_get(int fd);
