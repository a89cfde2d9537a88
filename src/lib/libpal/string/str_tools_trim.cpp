// Trimming and deleting characters in place. Trimming is 7-bit: a byte of
// 0x80 or above is never white space and stops the trim on its side.
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/string/str_tools.h"
#include "libpal/string/str_tools_ascii.h"

namespace {

// Goes through unsigned char because plain char may be signed, which would make the comparisons
// with 0x80 and with masked values fail for high bytes.
inline unsigned char at(const char *s, size_t i) { return static_cast<unsigned char>(s[i]); }

// strchr also finds the NUL that ends set, so a zero byte has to be excluded first.
inline bool in_set(const char *set, unsigned char c) { return c != 0 && strchr(set, c) != nullptr; }

// Keeps the bytes for which drop() is false, in order; returns the text.
template <class Drop>
char *delete_if(char *text, Drop drop) {
  if (text == nullptr) return nullptr;
  // The write position never overtakes the read position, so filtering in place loses no unread
  // byte.
  char *w = text;
  for (const char *r = text; *r; r++)
    if (!drop(static_cast<unsigned char>(*r))) *w++ = *r;
  *w = 0;
  return text;
}

// Cuts the trailing run of bytes below 0x80 that trim() accepts.
template <class Trim>
size_t cut_end(char *text, size_t len, Trim trim) {
  while (len > 0 && at(text, len - 1) < 0x80 && trim(at(text, len - 1))) len--;
  text[len] = 0;
  return len;
}

int is_quote(int ch) { return str_is_quote_chr(ch); }
int is_space(int ch) { return str_is_space(ch); }

}  // namespace

// A byte is trimmed when it equals ch or when pred accepts it. Either test can be switched off,
// with ch 0 or a NULL pred.
char *str_trim_imp(char *text, int (*pred)(int ch), int ch) {
  if (text == nullptr) return nullptr;
  const int byte = ch & 0xff;  // 0 matches no byte of a text
  auto trim = [&](unsigned char c) { return c == byte || (pred != nullptr && pred(c)); };
  // The end is cut first, so a text made only of trimmed bytes is already empty when the front is
  // scanned. "  ab " goes from 5 to 4 bytes, lead becomes 2, and 3 bytes move down, NUL included.
  size_t len = cut_end(text, strlen(text), trim);
  size_t lead = 0;
  while (lead < len && at(text, lead) < 0x80 && trim(at(text, lead))) lead++;
  if (lead > 0) memmove(text, text + lead, len - lead + 1);
  return text;
}

char *str_trim(char *text) { return str_trim_imp(text, is_space, 0); }
char *str_trim_quote(char *text) { return str_trim_imp(text, is_quote, 0); }
char *str_trim_chr(char *text, int ch) { return str_trim_imp(text, nullptr, ch); }

char *str_rtrim_chrs(char *text, const char *set) {
  if (text == nullptr || set == nullptr) return text;
  cut_end(text, strlen(text), [set](unsigned char c) { return in_set(set, c); });
  return text;
}

char *str_rtrim(char *text) {
  if (text == nullptr) return nullptr;
  // Line ends are not in this list, unlike in str_trim: "ab \n" stays as it is because the newline
  // stops the cut.
  cut_end(text, strlen(text), [](unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; });
  return text;
}

// Has its own loop instead of cut_end, so a byte of 0x80 or above can be cut here, which
// str_trim_chr refuses.
char *str_rtrim_chr(char *text, int ch) {
  if (text == nullptr) return nullptr;
  size_t len = strlen(text);
  while (len > 0 && at(text, len - 1) == (ch & 0xff)) len--;
  text[len] = 0;
  return text;
}

char *str_strip_chrs(char *text, const char *set) { return str_delchars(text, set); }

char *str_delchar(char *text, int ch) {
  unsigned char c0 = static_cast<unsigned char>(ch);
  return delete_if(text, [c0](unsigned char c) { return c == c0; });
}

char *str_delchars(char *text, const char *set) {
  if (set == nullptr) return text;
  return delete_if(text, [set](unsigned char c) { return in_set(set, c); });
}

char *str_rdelchar(char *text, int ch) {
  PL_ASSERT_TAG("pal", text != nullptr, "str!=NULL");
  char *p = strrchr(text, ch & 0xff);
  // For ch 0 strrchr returns the closing NUL, and the *p test keeps the move from reading beyond
  // it.
  if (p != nullptr && *p) memmove(p, p + 1, strlen(p + 1) + 1);
  return text;
}

// Compares with the last byte kept, so a run of any length shrinks to one: "a//b///c" with '/'
// becomes "a/b/c". Repeats of other bytes stay.
char *str_del_dup_chr(char *text, int ch) {
  if (text == nullptr) return nullptr;
  unsigned char c0 = static_cast<unsigned char>(ch);
  char *w = text;
  for (const char *r = text; *r; r++)
    if (!(static_cast<unsigned char>(*r) == c0 && w > text && static_cast<unsigned char>(w[-1]) == c0)) *w++ = *r;
  *w = 0;
  return text;
}

char *str_strip_ends(char *text) {
  if (text == nullptr) return nullptr;
  size_t len = strlen(text);
  // Nothing lies between the ends of so short a text, and the test keeps len - 2 from wrapping
  // below.
  if (len <= 2) {
    text[0] = 0;
    return text;
  }
  memmove(text, text + 1, len - 2);
  text[len - 2] = 0;
  return text;
}

char *str_strip_pair(char *text, int first, int last) {
  if (text == nullptr) return nullptr;
  size_t len = strlen(text);
  // At least two bytes are needed, so a lone quote is not taken as both ends. One pair goes per
  // call: ((a)) becomes (a).
  if (len >= 2 && at(text, 0) == (first & 0xff) && at(text, len - 1) == (last & 0xff)) str_strip_ends(text);
  return text;
}

char *str_del_suffix(char *text, const char *suffix) {
  // The suffix test also guarantees that the subtraction cannot wrap. The suffix is removed once,
  // even if the text then ends in it again.
  if (text != nullptr && suffix != nullptr && str_endswith(text, suffix)) text[strlen(text) - strlen(suffix)] = 0;
  return text;
}

char *str_del_at(char *text, size_t pos, size_t n) {
  if (text == nullptr) return nullptr;
  size_t len = strlen(text);
  if (pos >= len) return text;
  // Compared by subtraction because pos + n could overflow; a huge n simply deletes to the end.
  // "abcdef" with pos 2 and n 3 moves 2 bytes, 'f' and the NUL, giving "abf".
  if (n > len - pos) n = len - pos;
  memmove(text + pos, text + pos + n, len - pos - n + 1);
  return text;
}

char *str_copy_del_at(char *out, const char *text, size_t pos, size_t n) {
  if (out == nullptr || text == nullptr) return out;
  size_t len = strlen(text);
  if (pos >= len) {
    memmove(out, text, len + 1);
    return out;
  }
  if (n > len - pos) n = len - pos;
  // out may be text itself: this move then changes nothing and the next one closes the gap. out
  // has no size argument, so the caller must provide room for the result and its NUL.
  memmove(out, text, pos);
  memmove(out + pos, text + pos + n, len - pos - n + 1);
  return out;
}

// Removes the first occurrence and returns 1, or 0 when there was none. A removal can form a new
// occurrence, as "aabb" less "ab" leaves "ab", so repeat until 0 to clear them all.
int str_del_substr(char *text, const char *sub) {
  if (text == nullptr || sub == nullptr || *sub == 0) return 0;
  char *p = strstr(text, sub);
  if (p == nullptr) return 0;
  size_t n = strlen(sub);
  memmove(p, p + n, strlen(p + n) + 1);
  return 1;
}

char *str_wipe(char *text) {
  // explicit_bzero is used because a plain memset may be optimised away when the text is not read
  // again. Only the bytes before the first NUL are cleared, not the rest of the buffer.
  if (text != nullptr) explicit_bzero(text, strlen(text));
  return text;
}
