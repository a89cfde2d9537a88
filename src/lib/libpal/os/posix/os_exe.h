// The running executable's path and directory, as the kernel reports them.
#pragma once
#include <cstddef>

// The executable's full path; 0, or -1 (buf emptied) when it cannot be read
// or does not fit.
int os_exe_get_name(char *buf, size_t size);
// The executable's directory with its trailing separator; 0 or -1 (logged).
int os_exe_get_dir(char *buf, size_t size);
