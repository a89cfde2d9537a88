// Global operator new and delete over the allocator hooks, so C++ containers
// allocate through them too. A failed allocation throws std::bad_alloc.
#include <cstddef>
#include <new>

#include "libpal/memory/os_malloc.h"

void *operator new(std::size_t n) {
  void *p = os_malloc(n ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void *operator new[](std::size_t n) { return operator new(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return os_malloc(n ? n : 1); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return os_malloc(n ? n : 1); }
void operator delete(void *p) noexcept { os_free(p); }
void operator delete[](void *p) noexcept { os_free(p); }
void operator delete(void *p, std::size_t) noexcept { os_free(p); }
void operator delete[](void *p, std::size_t) noexcept { os_free(p); }
