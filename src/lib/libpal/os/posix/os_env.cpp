// The process environment: thin wrappers over the C library and the strict
// integer reading of a variable.
#include "libpal/os/posix/os_env.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "libpal/string/str_num.h"
#include "libpal/string/str_size.h"

// Reads go through a getenv that tolerates a null name, and the numeric readers pass the text on
// to the library's own parsers. The returned pointer belongs to the environment, and a later
// change of the variable may invalidate it.
const char *os_getenv(const char *name) { return name ? getenv(name) : nullptr; }

int os_setenv(const char *name, const char *value, int overwrite) {
  return setenv(name, value ? value : "", overwrite) == 0 ? 0 : -1;
}

int os_setenvf(const char *name, const char *fmt, ...) {
  char value[256];
  va_list ap;
  va_start(ap, fmt);
  // A longer value is cut to 255 bytes and still set.
  vsnprintf(value, sizeof value, fmt, ap);
  va_end(ap);
  return os_setenv(name, value, 1);
}

int os_unsetenv(const char *name) { return unsetenv(name) == 0 ? 0 : -1; }

int os_getenv_int(const char *name) {
  const char *v = os_getenv(name);
  return v ? str_atoi(v) : 0;
}

int64_t os_getenv_int64(const char *name) {
  const char *v = os_getenv(name);
  if (v == nullptr) return 0;
  uint64_t n = str_size_atoi(v);
  // The parsed size is unsigned, so a larger one is clamped instead of turning negative.
  return n > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)n;
}
