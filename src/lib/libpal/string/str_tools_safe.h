// Strict bounded copy used by the string tools: a text that does not fit is
// logged with its need, the stack is dumped and the destination emptied.
#pragma once
#include <cstddef>

namespace qx_strict {

// The first 31 bytes of src without CR and LF, for messages; out holds 32.
const char *head(const char *src, char *out);
// Logs "need_size=... buf_size=... head=[...]" and dumps the stack.
void report_need(size_t need, size_t size, const char *src);
// 0, or ERANGE (errno set) with dest emptied when src and its NUL need more
// than size bytes.
int copy(char *dest, size_t size, const char *src);
// Copies n bytes of src and a NUL; the same result as copy.
int copy_len(char *dest, size_t size, const char *src, size_t n);

}  // namespace qx_strict
