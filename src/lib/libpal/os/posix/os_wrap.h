// Thin wrappers over the system calls of the same purpose; results as the
// system gives them.
#pragma once
#include <cstddef>

int os_access(const char *path, int mode);
char *os_getcwd(char *buf, size_t size);
int os_chdir(const char *path);
