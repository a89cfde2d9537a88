// Integer formatters: plain "%d" text and decimal text with ',' between
// groups of three digits, into caller buffers or per-thread buffers.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "libpal/string/str_num.h"
#include "libpal/string/str_tools_safe.h"

namespace {

constexpr size_t kStaticSize = 128;

// Writes digits (after an optional '-') with ',' before each group of three
// that has a further digit to its left; out holds at least 28 bytes.
size_t group(const char *plain, char *out) {
  size_t sign = plain[0] == '-' ? 1 : 0;
  size_t ndig = strlen(plain) - sign;
  size_t n = 0;
  if (sign) out[n++] = '-';
  for (size_t i = 0; i < ndig; i++) {
    if (i > 0 && (ndig - i) % 3 == 0) out[n++] = ',';
    out[n++] = plain[sign + i];
  }
  out[n] = 0;
  return n;
}

}  // namespace

const char *str_itoa_s(int value) {
  static thread_local char buf[kStaticSize];
  snprintf(buf, sizeof buf, "%d", value);
  return buf;
}

char *str_i64_fmt_comma(int64_t value, char *buf, size_t size) {
  if (buf == nullptr || size == 0) return nullptr;
  char plain[32], grouped[32];
  snprintf(plain, sizeof plain, "%" PRId64, value);
  size_t n = group(plain, grouped);
  if (qx_strict::copy_len(buf, size, grouped, n) != 0) return nullptr;
  return buf;
}

const char *str_i64_fmt_comma_s(int64_t value) {
  static thread_local char buf[kStaticSize];
  return str_i64_fmt_comma(value, buf, sizeof buf);
}

int str_u64_fmt(uint64_t value, char *buf, size_t size, int commas) {
  if (buf == nullptr || size < 2) return 0;
  char plain[32], grouped[32];
  snprintf(plain, sizeof plain, "%" PRIu64, value);
  const char *text = plain;
  size_t n = strlen(plain);
  if (commas) {
    n = group(plain, grouped);
    text = grouped;
  }
  if (n > size - 1) {  // keep the last size-1 characters
    text += n - (size - 1);
    n = size - 1;
  }
  memcpy(buf, text, n);
  buf[n] = 0;
  return static_cast<int>(n);
}
