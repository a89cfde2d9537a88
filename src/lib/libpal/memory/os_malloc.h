// Allocator hooks: every heap block of the program's own code comes from
// three replaceable hooks (malloc, realloc, free) and the wrappers around them.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <memory>

using pl_malloc_fn = void *(*)(size_t size);
using pl_realloc_fn = void *(*)(void *ptr, size_t size);
using pl_free_fn = void (*)(void *ptr);

void pl_malloc_init(pl_malloc_fn m, pl_realloc_fn r, pl_free_fn f);

// Default hooks: the system allocator; a failure logs and dumps the stack.
void *_malloc(size_t size);
void *_realloc(void *ptr, size_t size);
void _free(void *ptr);

void *os_malloc(size_t size);
void os_free(void *ptr);
void *os_realloc(void *ptr, size_t size);
// A block of these hooks owned inside a C++ body, given back with os_free.
struct os_free_deleter {
  void operator()(void *p) const { os_free(p); }
};
template <class T>
using os_unique_ptr = std::unique_ptr<T, os_free_deleter>;

void *os_malloc0(size_t size);
void *os_malloc0_direct(size_t size);
void *os_calloc(size_t count, size_t size);
void *os_realloc0(void *ptr, size_t size);
void *os_memdup(const void *src, size_t size);
char *os_strdup(const char *str);
char *os_strdup_empty();
size_t os_strnlen(const char *str, size_t max);
char *os_strndup(const char *str, size_t max);
int os_vsnprintf(char *buf, size_t size, const char *fmt, va_list args);

// Allocating printers. alloc is called as alloc(size) when ctx is null,
// else as alloc(ctx, size), so an arena can serve the block.
int os_vasprintf_imp(char **out, const char *fmt, va_list args, void *alloc, void *ctx);
int os_vasprintf(char **out, const char *fmt, va_list args);
int os_asprintf(char **out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int os_vasprintf_hook(char **out, const char *fmt, va_list args);
