// Allocation helpers that never return NULL: a failure is logged at crit level, which ends the process.
// Blocks come from the allocator hooks and are released with os_free.
#pragma once
#include <cstdarg>
#include <cstddef>

void *safe_malloc(size_t len);  // zero-filled
void *safe_calloc(size_t n, size_t size);
void *safe_realloc(void *ptr, size_t size);
char *safe_strdup(const char *s);
int safe_vasprintf(char **out, const char *fmt, va_list args);
int safe_asprintf(char **out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
