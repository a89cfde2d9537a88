// Text helpers: prefix and suffix tests, lookups in string arrays and
// NUL-separated lists, skipping, bounded copies, operand helpers, number
// texts, hexadecimal and regular expressions.
#include <cctype>
#include <cerrno>
#include <cstring>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/libbb.h"

// Small building blocks for parsing and formatting text, for the most part free of allocation and
// shared state. Searches answer with a pointer into the caller's text or with an index, using
// nullptr or -1 for no match, and the pointer results drop const so that callers with writable
// text can use them directly. Writers such as the number and hex conversions return the position
// after their output, so calls can be chained to build a line; some of them add no NUL. bb_utoa
// and bb_itoa are wrappers that keep their result in static buffers, overwritten by the next call.
char *bb_is_prefixed_with(const char *s, const char *prefix) {
  size_t n = strlen(prefix);
  // For "abc" with prefix "ab" the result points at "c". When both are equal it points at the
  // closing NUL, so a match must be tested against nullptr and not by looking at the character. An
  // empty prefix matches and gives s.
  return strncmp(s, prefix, n) == 0 ? const_cast<char *>(s + n) : nullptr;
}

char *bb_is_suffixed_with(const char *s, const char *suffix) {
  size_t n = strlen(s), k = strlen(suffix);
  // The length test comes first because s + n - k would otherwise point before the start of s.
  // Exactly k characters are left at that spot, so a plain strcmp compares the whole tail.
  return n >= k && strcmp(s + n - k, suffix) == 0 ? const_cast<char *>(s + n - k) : nullptr;
}

// The array must end with a null pointer, since no count is passed. With duplicates the first
// index wins.
int bb_index_in_str_array(const char *const array[], const char *key) {
  for (int i = 0; array[i]; i++)
    if (strcmp(array[i], key) == 0) return i;
  return -1;
}

// The list is a run of NUL-terminated texts closed by an empty one. That empty text ends the loop,
// so an empty key gives -1 and no entry in the middle may be empty.
int bb_index_in_strings(const char *list, const char *key) {
  for (int i = 0; *list; list += strlen(list) + 1, i++)
    if (strcmp(list, key) == 0) return i;
  return -1;
}

// Takes the first entry that begins with key and does not check whether others do too, so the
// order of the array decides between candidates.
int bb_index_in_substr_array(const char *const array[], const char *key) {
  size_t n = strlen(key);
  // strncmp over zero characters reports equality, so without this an empty key would match the
  // first entry.
  if (n == 0) return -1;
  for (int i = 0; array[i]; i++)
    if (strncmp(array[i], key, n) == 0) return i;
  return -1;
}

// Accepts an abbreviation only when it is unique, but lets an exact match win at once. With "add"
// and "address" in the list, "add" gives 0, "addr" gives 1, and "ad" gives -1 because it fits
// both.
int bb_index_in_substrings(const char *list, const char *key) {
  size_t n = strlen(key);
  if (n == 0) return -1;
  int found = -1, matches = 0;
  for (int i = 0; *list; list += strlen(list) + 1, i++) {
    if (strcmp(list, key) == 0) return i;
    if (strncmp(list, key, n) == 0) {
      found = i;
      matches++;
    }
  }
  return matches == 1 ? found : -1;
}

// Counting starts at 0, so n of 0 or less gives the first text. Past the end the walk stops at the
// closing empty text, so the result is "" and not nullptr.
const char *bb_nth_string(const char *list, int n) {
  while (n-- > 0 && *list) list += strlen(list) + 1;
  return list;
}

// Codes 9 to 13 are tab, newline, vertical tab, form feed and carriage return. The fixed test does
// not depend on the locale, and NUL is not among the codes, which is what stops bb_skip_whitespace
// at the end of a text.
static bool is_blank_or_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

char *bb_skip_whitespace(const char *s) {
  while (is_blank_or_space((unsigned char)*s)) s++;
  return const_cast<char *>(s);
}

char *bb_skip_non_whitespace(const char *s) {
  while (*s && !is_blank_or_space((unsigned char)*s)) s++;
  return const_cast<char *>(s);
}

// Setting bit 0x20 maps upper case onto lower case. The neighbours stay outside: '@' becomes 0x60,
// just below 'a', and '[' becomes 0x7b, just above 'z'. Bytes from 0x80 up keep their high bit and
// fail too.
static bool ascii_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Returns s itself when no identifier starts there, so callers detect that by comparing pointers.
// "a9-b" gives a pointer to "-b", while "9a" gives s because a digit may not come first.
char *bb_skip_identifier(const char *s) {
  if (*s != '_' && !ascii_alpha((unsigned char)*s)) return const_cast<char *>(s);
  while (*s == '_' || ascii_alpha((unsigned char)*s) || (*s >= '0' && *s <= '9')) s++;
  return const_cast<char *>(s);
}

char *bb_safe_strncpy(char *dst, const char *src, size_t size) {
  if (size == 0) return dst;
  // strnlen stops at size - 1, so src needs no NUL within that range and one byte stays free for
  // the terminator. Size 4 with "abcdef" stores "abc". Unlike strncpy, the rest of dst is left as
  // it was.
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
  return dst;
}

// memmove permits the two ranges to overlap, as when a text is shifted left within its own buffer.
// The length is taken before anything moves and includes the NUL.
char *bb_strcpy_overlap(char *dst, const char *src) { return static_cast<char *>(memmove(dst, src, strlen(src) + 1)); }

void *bb_mempcpy(void *dst, const void *src, size_t n) { return static_cast<char *>(memcpy(dst, src, n)) + n; }

// Steps over the program name first, so argv[0] must exist. Only one "--" is dropped; a second one
// is an operand.
char **bb_skip_dashdash(char **argv) {
  argv++;
  if (argv[0] && strcmp(argv[0], "--") == 0) argv++;
  return argv;
}

char *bb_single_argv(char **argv) {
  argv = bb_skip_dashdash(argv);
  // Both no operand and more than one lead to the usage text. The order matters: argv[1] may only
  // be read once argv[0] is known not to be the closing null.
  if (argv[0] == nullptr || argv[1] != nullptr) bb_show_usage();
  return argv[0];
}

// ---- number texts ----

char *bb_utoa_to_buf(unsigned n, char *buf, unsigned size) {
  // Ten digits hold the largest 32-bit value, 4294967295. They are produced lowest first and
  // written out in reverse, and the do loop makes 0 yield one digit.
  char digits[10];
  int k = 0;
  do digits[k++] = (char)('0' + n % 10);
  while ((n /= 10) != 0);
  if (size == 0) return buf;
  // Leading digits are kept when the buffer is short, always leaving a byte for the NUL: 1234 with
  // size 3 becomes "12". The returned pointer stands on that NUL, so more text can be appended
  // there.
  while (k > 0 && size > 1) {
    *buf++ = digits[--k];
    size--;
  }
  *buf = '\0';
  return buf;
}

char *bb_itoa_to_buf(int n, char *buf, unsigned size) {
  unsigned u = (unsigned)n;
  if (n < 0 && size > 1) {
    *buf++ = '-';
    size--;
    // Negating in unsigned arithmetic is defined even for the smallest int, whose magnitude
    // 2147483648 does not fit in an int. With size 1 this step is skipped, but then only the NUL
    // gets written.
    u = 0u - u;
  }
  return bb_utoa_to_buf(u, buf, size);
}

// Static texts of the last conversion. The signed one has room for the
// sign as well as the ten digits and the NUL.
const char *bb_utoa(unsigned n) {
  static char buf[11];
  bb_utoa_to_buf(n, buf, sizeof buf);
  return buf;
}

const char *bb_itoa(int n) {
  static char buf[12];
  bb_itoa_to_buf(n, buf, sizeof buf);
  return buf;
}

// width characters: the number right-aligned when it fits; else divided by
// 1024 until it (with a unit letter from scale, and one decimal when there is
// room) fits.
static char *smart_ulltoa(unsigned long long n, char *buf, int width, const char *scale) {
  // limit becomes 10 to the power of width, the first number with too many digits. For width 5
  // that is 100000, so 99999 is still printed plainly.
  unsigned long long limit = 1;
  for (int i = 0; i < width; i++) limit *= 10;
  char tmp[32];
  if (n < limit) {
    snprintf(tmp, sizeof tmp, "%*llu", width, n);
  } else {
    unsigned frac = 0;
    const char *unit = scale;
    unsigned long long room = limit / 10;  // digits left beside the unit letter
    // Each round moves one letter along scale, so scale[0] stands for the undivided number. With
    // width 4, 1047552 first becomes 1023, which is not below room (1000), and is divided again to
    // 0 with frac 9, printed as 0.9 and scale[2].
    while (n >= room && unit[1]) {
      // Only the remainder of the last division counts. It is scaled to a tenth from 0 to 9 and
      // cut off, not rounded.
      frac = (unsigned)((n % 1024) * 10 / 1024);
      n /= 1024;
      unit++;
    }
    // The point and the decimal take two more columns, so the whole part must be below room / 100.
    // With width 5, 100000 gives 97 with frac 6, which is below 100 and prints as 97.6 and a
    // letter; 1023 would print without a decimal.
    if (n < room / 100)
      snprintf(tmp, sizeof tmp, "%*llu.%u%c", width - 3, n, frac, *unit);
    else
      snprintf(tmp, sizeof tmp, "%*llu%c", width - 1, n, *unit);
  }
  // Exactly width characters are copied, without the NUL, which is why a buffer of 5 or 4 is
  // enough for the wrappers below. The caller must terminate the text or go on writing at the
  // returned pointer.
  memcpy(buf, tmp, (size_t)width);
  return buf + width;
}

char *bb_smart_ulltoa5(unsigned long long n, char buf[5], const char *scale) { return smart_ulltoa(n, buf, 5, scale); }
char *bb_smart_ulltoa4(unsigned long long n, char buf[4], const char *scale) { return smart_ulltoa(n, buf, 4, scale); }

// Writes two lower case digits per byte, so buf needs 2 * count characters. No NUL is added; the
// returned pointer is where it would go.
char *bb_bin2hex(char *buf, const char *p, int count) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < count; i++) {
    // The unsigned copy keeps both halves within 0 to 15. A negative char shifted directly would
    // give an index before the table.
    unsigned char c = (unsigned char)p[i];
    *buf++ = kHex[c >> 4];
    *buf++ = kHex[c & 15];
  }
  return buf;
}

static int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c |= 0x20;
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads pairs of hex digits, each optionally followed by one colon, so "01:ff" and "01ff" both
// give two bytes. Bad input returns nullptr with EINVAL, though bytes before the bad pair are
// already in dst. Too much input still returns the end pointer, so callers must check errno as
// well.
char *bb_hex2bin(char *dst, const char *src, int count) {
  // Cleared first because errno is part of the result here, and an old value would look like an
  // error after a good conversion.
  errno = 0;
  while (*src && count > 0) {
    // The second digit is read only after the first proved valid, so at the end of a text with an
    // odd number of digits the NUL is seen as the bad digit and nothing beyond it is touched.
    int hi = hex_value((unsigned char)src[0]), lo = hi >= 0 ? hex_value((unsigned char)src[1]) : -1;
    if (lo < 0) {
      errno = EINVAL;
      return nullptr;
    }
    *dst++ = (char)(hi << 4 | lo);
    count--;
    src += 2;
    if (*src == ':') src++;
  }
  if (*src) errno = ERANGE;  // the output filled up first
  return dst;
}

// strncpy fills what is left of the 16 bytes with zeros, so dst must have room for all 16 even
// when src is short.
char *bb_strncpy_ifnamsiz(char *dst, const char *src) { return strncpy(dst, src, 16); }

// ---- regular expressions ----

char *bb_regcomp_or_errmsg(regex_t *preg, const char *regex, int flags) {
  int r = regcomp(preg, regex, flags);
  if (r == 0) return nullptr;
  // The text is built on the stack and then duplicated, so the caller gets a copy that outlives
  // this call. regerror cuts a longer message to fit and terminates it.
  char msg[256];
  regerror(r, preg, msg, sizeof msg);
  return bb_xstrdup(msg);
}

void bb_xregcomp(regex_t *preg, const char *regex, int flags) {
  // The helper returns nullptr on success, so the body runs only for a pattern that failed to
  // compile.
  if (char *msg = bb_regcomp_or_errmsg(preg, regex, flags)) bb_error_msg_and_die("bad regex '%s': %s", regex, msg);
}
