// Byte classes of the POSIX locale for 8-bit texts: only the 26 ASCII letters
// have a case, and no byte of 0x80 or above is a letter, digit or space.
#pragma once

namespace qx_ascii {

constexpr bool is_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_xdigit(unsigned char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
constexpr bool is_alnum(unsigned char c) { return is_alpha(c) || is_digit(c); }
constexpr bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
constexpr unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
// Equal bytes, or two ASCII letters that differ only in case.
constexpr bool ieq(unsigned char a, unsigned char b) { return lower(a) == lower(b); }

// strcmp with ASCII case folding (the C library's strcasecmp follows the locale).
inline int icmp(const char *a, const char *b) {
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
  while (*x && lower(*x) == lower(*y)) x++, y++;
  return lower(*x) - lower(*y);
}

}  // namespace qx_ascii
