// The process environment: thin wrappers over the C library and the strict
// integer reading of a variable.
#include "libpal/os/posix/os_env.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <climits>
#include <cstring>

const char *os_getenv(const char *name) { return name ? getenv(name) : nullptr; }

int os_setenv(const char *name, const char *value, int overwrite) {
  return setenv(name, value ? value : "", overwrite) == 0 ? 0 : -1;
}

int os_setenvf(const char *name, const char *fmt, ...) {
  char value[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(value, sizeof value, fmt, ap);
  va_end(ap);
  return os_setenv(name, value, 1);
}

int os_unsetenv(const char *name) { return unsetenv(name) == 0 ? 0 : -1; }

// PRIVATE STAND-IN for str_atoi of the string library (strict: blanks around,
// an optional sign, decimal digits; anything else or an overflow gives 0).
// To be replaced by a call of str_atoi.
static int env_atoi(const char *text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) text++;
  const char *end = text + strlen(text);
  while (end > text && (end[-1] == ' ' || (end[-1] >= '\t' && end[-1] <= '\r'))) end--;
  bool neg = false;
  if (text < end && (*text == '+' || *text == '-')) neg = *text++ == '-';
  long long acc = 0;
  for (const char *p = text; p < end; p++) {
    if (*p < '0' || *p > '9') return 0;
    acc = acc * 10 + (*p - '0');
    if (acc > (long long)INT_MAX + 1) return 0;
  }
  if (neg) acc = -acc;
  return acc > INT_MAX ? 0 : (int)acc;
}

int os_getenv_int(const char *name) {
  const char *v = os_getenv(name);
  return v ? env_atoi(v) : 0;
}
