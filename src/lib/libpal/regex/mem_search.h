// Byte search: the first occurrence of a byte pattern in a block of bytes,
// exact, with '?' wildcard positions, or given as hexadecimal text.
#pragma once
#include <cstddef>

// Every function returns the address of the first occurrence inside data,
// or NULL when there is none; none reads outside the n data bytes.

// Shift-table search of the m pattern bytes; an empty pattern is found at
// the start.
void *mem_search_quick(const void *data, size_t n, const void *pattern, size_t m);
// NULL when m is 0 or n < m, else mem_search_quick.
void *mem_search(const void *data, size_t n, const void *pattern, size_t m);
// mem_search for the bytes of a NUL-terminated text.
void *mem_search_str(const void *data, size_t n, const char *text);
// Byte-by-byte search in which a '?' at position j of mask accepts any data
// byte for pattern byte j. mask holds at least m bytes (it need not be
// NUL-terminated); a shorter mask gives NULL, a NULL mask an exact search.
// An empty pattern is found at the start.
void *mem_search_mask(const void *data, size_t n, const void *pattern, size_t m, const char *mask);
// mem_search_mask without a mask.
void *mem_search_naive(const void *data, size_t n, const void *pattern, size_t m);
// A text holding '?' is a byte pattern with wildcards ("41 ?? 43": pairs of
// hexadecimal digits, "??" for any one byte); any other text is plain
// hexadecimal ("414243"). NULL when the text does not parse.
void *mem_search_hex(const void *data, size_t n, const char *text);
