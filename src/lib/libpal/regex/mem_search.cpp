// Byte search: a shift-table search for exact patterns, a masked search for
// patterns with wildcard positions, and the hexadecimal front end of both.
#include "libpal/regex/mem_search.h"

#include <cstring>
#include <string>

#include "libpal/string/str_hex.h"
#include "libpal/string/str_tools_ascii.h"

namespace {

using uchar = unsigned char;

inline void *at(const void *data, size_t off) {
  return const_cast<uchar *>(static_cast<const uchar *>(data) + off);
}

int hex_val(uchar c) { return str_hex_val(c); }

// Plain hexadecimal: an even number of digits of either case, nothing else.
bool hex_decode(const char *text, std::string *bytes) {
  int n = str_hex_decode(text, 0, nullptr, 0);
  if (n < 0) return false;
  bytes->resize((size_t)n);
  return str_hex_decode(text, 0, bytes->data(), bytes->size()) == n;
}

// A byte pattern. A hexadecimal digit starts a byte and the next digit ends
// it (anything between the two is skipped); the byte gets mask '_'. Between
// bytes, blanks and line ends are skipped and '?' is a wildcard byte (byte 0,
// mask '?'): "??" is one wildcard, written like the two digits of a byte. Any
// other character, or a text that ends inside a byte, is an error.
bool hex_pattern_parse(const char *text, std::string *bytes, std::string *mask) {
  int hi = -1;          // the pending first digit of a byte
  bool half = false;    // the last item was a single '?'
  for (const uchar *p = reinterpret_cast<const uchar *>(text); *p; p++) {
    int v = hex_val(*p);
    if (hi >= 0) {
      if (v >= 0) {
        bytes->push_back((char)(hi << 4 | v));
        mask->push_back('_');
        hi = -1;
      }
      continue;
    }
    if (v >= 0) {
      hi = v;
      half = false;
    } else if (*p == '?') {
      if (!half) {
        bytes->push_back(0);
        mask->push_back('?');
      }
      half = !half;
    } else if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
      half = false;
    } else {
      return false;
    }
  }
  return hi < 0;
}

}  // namespace

// The table holds, for every byte value, how far the window moves when that
// byte is the one just after it: far enough to line it up with its last
// occurrence in the pattern (m - j), or m + 1, past it, when it has none.
void *mem_search_quick(const void *data, size_t n, const void *pattern, size_t m) {
  if (data == nullptr || pattern == nullptr || m > n) return nullptr;
  if (m == 0) return at(data, 0);
  const uchar *d = static_cast<const uchar *>(data), *p = static_cast<const uchar *>(pattern);
  size_t shift[256];
  for (size_t &s : shift) s = m + 1;
  for (size_t j = 0; j < m; j++) shift[p[j]] = m - j;
  const size_t last = n - m;
  for (size_t w = 0;;) {
    if (d[w] == p[0] && memcmp(d + w, p, m) == 0) return at(data, w);
    if (w == last) return nullptr;
    w += shift[d[w + m]];  // w < last, so d[w + m] is inside the data
    if (w > last) return nullptr;
  }
}

void *mem_search(const void *data, size_t n, const void *pattern, size_t m) {
  if (m == 0 || n < m) return nullptr;
  return mem_search_quick(data, n, pattern, m);
}

void *mem_search_str(const void *data, size_t n, const char *text) {
  if (text == nullptr) return nullptr;
  return mem_search(data, n, text, strlen(text));
}

void *mem_search_mask(const void *data, size_t n, const void *pattern, size_t m, const char *mask) {
  if (data == nullptr || pattern == nullptr || n < m) return nullptr;
  if (mask != nullptr && strnlen(mask, m) < m) return nullptr;
  const uchar *d = static_cast<const uchar *>(data), *p = static_cast<const uchar *>(pattern);
  for (size_t w = 0; w + m <= n; w++) {
    size_t j = 0;
    while (j < m && ((mask != nullptr && mask[j] == '?') || d[w + j] == p[j])) j++;
    if (j == m) return at(data, w);
  }
  return nullptr;
}

void *mem_search_naive(const void *data, size_t n, const void *pattern, size_t m) {
  return mem_search_mask(data, n, pattern, m, nullptr);
}

void *mem_search_hex(const void *data, size_t n, const char *text) {
  if (data == nullptr || text == nullptr) return nullptr;
  std::string bytes, mask;
  if (strchr(text, '?') != nullptr) {
    if (!hex_pattern_parse(text, &bytes, &mask)) return nullptr;
    return mem_search_mask(data, n, bytes.data(), bytes.size(), mask.data());
  }
  if (!hex_decode(text, &bytes)) return nullptr;
  return mem_search(data, n, bytes.data(), bytes.size());
}
