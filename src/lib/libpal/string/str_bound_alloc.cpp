// Allocation helpers that end the process on failure, so their callers never see NULL.
// The crit line ends the process in the logger; the exit after it holds the promise if that line was not acted on.
#include "libpal/string/str_bound_alloc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"

#define BAIL_OUT(...)                            \
  do {                                           \
    PL_LOG(LOG_LV_CRIT, "pal", __VA_ARGS__);     \
    exit(1);                                     \
  } while (0)

void *safe_malloc(size_t len) {
  void *p = os_malloc0(len);
  if (p == NULL) BAIL_OUT("Failed to malloc %zu bytes of memory: %s. Bailing out", len, strerror(errno));
  return p;
}

void *safe_calloc(size_t n, size_t size) {
  void *p = os_calloc(n, size);
  if (p == NULL) BAIL_OUT("Failed to calloc %zu-%zu bytes of memory: %s. Bailing out", n, size, strerror(errno));
  return p;
}

// A size of 0 would free the block and hand back NULL; one byte keeps the never-NULL promise.
void *safe_realloc(void *ptr, size_t size) {
  if (size == 0) size = 1;
  void *p = os_realloc(ptr, size);
  if (p == NULL)
    BAIL_OUT("Failed to realloc buffer to %zu bytes of memory: %s. Bailing out", size, strerror(errno));
  return p;
}

char *safe_strdup(const char *s) {
  if (s == NULL) BAIL_OUT("safe_strdup called with NULL which would have crashed strdup. Bailing out");
  char *p = os_strdup(s);
  if (p == NULL) BAIL_OUT("Failed to duplicate a string: %s. Bailing out", strerror(errno));
  return p;
}

int safe_vasprintf(char **out, const char *fmt, va_list args) {
  int n = os_vasprintf(out, fmt, args);
  if (n < 0) BAIL_OUT("Failed to vasprintf: %s. Bailing out", strerror(errno));
  return n;
}

int safe_asprintf(char **out, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = safe_vasprintf(out, fmt, ap);
  va_end(ap);
  return n;
}
