// The process environment: read, set and remove variables, and read one as
// a strict integer.
#pragma once
#include <cstdint>

const char *os_getenv(const char *name);
// setenv; 0 or -1.
int os_setenv(const char *name, const char *value, int overwrite);
// Formats the value into 256 bytes and sets it, overwriting; 0 or -1.
int os_setenvf(const char *name, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int os_unsetenv(const char *name);
// The value read as a strict decimal integer; 0 when unset or not a number.
int os_getenv_int(const char *name);
// The value read as a size text with unit suffixes ("1m" is 1 MiB); 0 when unset.
int64_t os_getenv_int64(const char *name);
