// Thin wrappers over access, getcwd and chdir.
#include "libpal/os/posix/os_wrap.h"

#include <unistd.h>

int os_access(const char *path, int mode) { return access(path, mode); }
char *os_getcwd(char *buf, size_t size) { return getcwd(buf, size); }
int os_chdir(const char *path) { return chdir(path); }
