// Aligned heap blocks: a block at a power-of-two alignment carved from one
// allocation of the allocator hooks, the raw address kept just before it.
#pragma once
#include <cstddef>

// Null when the alignment is not a power of two or the allocation fails.
void *os_malloc_align(size_t size, size_t alignment);
void *os_malloc0_align(size_t size, size_t alignment);
// Frees a block of os_malloc_align; null is ignored.
void os_free_align(void *block);
