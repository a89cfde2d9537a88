// Strict bounded copies of a part of a text, for the string tools: a text that
// does not fit is reported as the bounded-copy family reports it.
#pragma once
#include <cstddef>

namespace qx_strict {

// Logs "need_size=... buf_size=... head=[...]" and dumps the stack.
void report_need(size_t need, size_t size, const char *src);
// Copies n bytes of src and a NUL: 0, or ERANGE (errno set, dest emptied,
// logged) when n + 1 > size. src may lie inside dest.
int copy_len(char *dest, size_t size, const char *src, size_t n);

}  // namespace qx_strict
