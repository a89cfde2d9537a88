// Tests on texts: prefixes and suffixes, character classes, quote and space
// bytes, and the name checks that keep separators out of stored names.
#include <cstdio>
#include <cstring>

#include "libpal/string/str_tools.h"
#include "libpal/string/str_tools_ascii.h"

namespace {

// Bytes that a stored name may not hold (flag STR_NAME_NO_SPECIAL).
constexpr const char kNameSpecial[] = ";/\\\"'?:@# ";

inline const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

// Folds case byte by byte and fails as soon as text ends before prefix does. An empty prefix
// matches. str_iendswith passes it the tail of a text, where it compares the whole suffix.
bool ieq_prefix(const char *text, const char *prefix) {
  const unsigned char *t = u(text), *p = u(prefix);
  for (; *p; t++, p++)
    if (*t == 0 || !qx_ascii::ieq(*t, *p)) return false;
  return true;
}

// strcspn gives the index of the first byte from set, or the length when there is none, so landing
// on the NUL means free. "a=b" against "&=" stops at index 1, which is not the end.
bool free_of(const char *text, const char *set) { return text[strcspn(text, set)] == 0; }

}  // namespace

int str_startswith(const char *text, const char *prefix) {
  if (text == nullptr || prefix == nullptr) return 0;
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

int str_istartswith(const char *text, const char *prefix) {
  if (text == nullptr || prefix == nullptr) return 0;
  return ieq_prefix(text, prefix);
}

int str_endswith(const char *text, const char *suffix) {
  if (text == nullptr || suffix == nullptr) return 0;
  size_t n = strlen(text), m = strlen(suffix);
  // The length test must come first: n - m is unsigned and would wrap for a suffix longer than the
  // text. "file.txt" with ".txt" compares 4 bytes from offset 4.
  return m <= n && memcmp(text + n - m, suffix, m) == 0;
}

int str_iendswith(const char *text, const char *suffix) {
  if (text == nullptr || suffix == nullptr) return 0;
  size_t n = strlen(text), m = strlen(suffix);
  return m <= n && ieq_prefix(text + n - m, suffix);
}

int str_is_enclosed(const char *text, int first, int last) {
  if (text == nullptr) return 0;
  size_t n = strlen(text);
  // n > 1 keeps a lone quote from counting as both the opening and the closing one.
  return n > 1 && u(text)[0] == (first & 0xff) && u(text)[n - 1] == (last & 0xff);
}

int str_is_all_chr(const char *text, int ch) {
  if (text == nullptr || *text == 0) return 0;
  for (const unsigned char *p = u(text); *p; p++)
    if (*p != (ch & 0xff)) return 0;
  return 1;
}

// The flags are alternatives: a byte passes when it belongs to one of the chosen classes. An empty
// text gives 1 here, while str_is_all_chr gives 0 for it, so callers of str_is_digits that need a
// number must test for emptiness themselves.
int str_is_chr_class(const char *text, int flags) {
  if (text == nullptr) return 0;
  for (const unsigned char *p = u(text); *p; p++) {
    bool ok = ((flags & STR_CLASS_ALPHA) && qx_ascii::is_alpha(*p)) ||
              ((flags & STR_CLASS_DIGIT) && qx_ascii::is_digit(*p)) ||
              ((flags & STR_CLASS_XDIGIT) && qx_ascii::is_xdigit(*p));
    if (!ok) return 0;
  }
  return 1;
}

int str_is_digits(const char *text) { return str_is_chr_class(text, STR_CLASS_DIGIT); }

int str_is_ipv6_text(const char *text) {
  if (text == nullptr) return 0;
  const char *a = strchr(text, ':');
  return a != nullptr && a != strrchr(text, ':');
}

int str_is_quote_chr(int ch) { return ch == '"' || ch == '\''; }

// The mask test refuses values outside a byte, which the cast would fold onto one: 0x120 would
// otherwise pass as a blank.
int str_is_space(int ch) { return qx_ascii::is_space(static_cast<unsigned char>(ch)) && (ch & ~0xff) == 0; }

int str_name_is_valid(const char *text) { return text == nullptr || free_of(text, kNameSpecial); }

int str_name_check(const char *text, int flags, char *err) {
  static constexpr struct {
    int flag;
    const char *set;
  } kSets[] = {{STR_NAME_NO_SPECIAL, kNameSpecial}, {STR_NAME_NO_KV, "&="}, {STR_NAME_NO_AMP, "&"},
               {STR_NAME_NO_BRACKET, "[]"}};
  const int kErrSize = 4096;
  if ((flags & STR_NAME_NOT_EMPTY) && (text == nullptr || *text == 0)) {
    if (err) snprintf(err, kErrSize, "Can't be empty");
    return 0;
  }
  if (text == nullptr) return 1;
  // The table order decides which message is given: "a&b" with both STR_NAME_NO_KV and
  // STR_NAME_NO_AMP set reports [&=].
  for (const auto &s : kSets)
    if ((flags & s.flag) && !free_of(text, s.set)) {
      if (err) snprintf(err, kErrSize, "Can't Contain [%s]", s.set);
      return 0;
    }
  return 1;
}
