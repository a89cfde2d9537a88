// Thin wrappers over the system calls of the same purpose; results as the
// system gives them.
#pragma once
#include <cstddef>
#include <cstdint>

int os_access(const char *path, int mode);
char *os_getcwd(char *buf, size_t size);
int os_chdir(const char *path);
// Moves the system descriptor itself (the standard devices of the file
// object do not seek): the new offset, or -1 with errno.
int64_t os_lseek(int fd, int64_t off, int whence);
