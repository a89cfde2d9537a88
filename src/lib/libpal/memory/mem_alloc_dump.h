// Text dumps of memory blocks: hex-dump lines with their character column,
// and C array source texts.
#pragma once
#include <cstddef>

// Writes the line of up to 16 bytes at offset into out (NUL-terminated):
// "%08X " offset, " %02x" per byte (one more space after the eighth), spaces to
// column 60, then "|", the bytes as characters ("." outside 32..126), "|\n".
// Returns the next offset; 0 when offset >= length or when the line does not
// fit in out (which is then empty).
size_t mem_hexdump_line(const void *data, size_t length, size_t offset, char *out, size_t out_size);
// All lines of the block as a new text (os_free it); null when memory ran out.
char *mem_hexdump_str(const void *data, size_t length);
// "uint8_t <name>[<length>] = {...};" with 16 values a row, as a new text;
// null for length 0.
char *mem_c_array_str(const void *data, size_t length, const char *name);
