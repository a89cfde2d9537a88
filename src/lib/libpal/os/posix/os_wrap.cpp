// Thin wrappers over access, getcwd, chdir and lseek.
#include "libpal/os/posix/os_wrap.h"

#include <unistd.h>

int os_access(const char *path, int mode) { return access(path, mode); }
char *os_getcwd(char *buf, size_t size) { return getcwd(buf, size); }
int os_chdir(const char *path) { return chdir(path); }
int64_t os_lseek(int fd, int64_t off, int whence) { return lseek(fd, (off_t)off, whence); }
