// Aligned heap blocks. The full raw pointer (8 bytes on this platform) sits
// right before the handed-out block, so os_free_align finds it again.
#include "libpal/os/posix/pl_align.h"

#include <cstdint>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

void *os_malloc_align(size_t size, size_t alignment) {
  PL_ASSERT_RET(alignment != 0 && (alignment & (alignment - 1)) == 0, nullptr);
  constexpr size_t kHead = sizeof(void *);
  if (size > SIZE_MAX - alignment - kHead) return nullptr;
  void *raw = os_malloc(size + alignment + kHead);
  if (raw == nullptr) return nullptr;
  uintptr_t at = ((uintptr_t)raw + kHead + alignment - 1) & ~(uintptr_t)(alignment - 1);
  memcpy((char *)at - kHead, &raw, kHead);
  return (void *)at;
}

void *os_malloc0_align(size_t size, size_t alignment) {
  void *p = os_malloc_align(size, alignment);
  if (p != nullptr) memset(p, 0, size);
  return p;
}

void os_free_align(void *block) {
  if (block == nullptr) return;
  void *raw;
  memcpy(&raw, (char *)block - sizeof(void *), sizeof(void *));
  os_free(raw);
}
