// Searching texts: case-insensitive and last occurrences, whole words,
// character sets, counting, list membership and tokenising.
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_tools.h"
#include "libpal/string/str_tools_ascii.h"

namespace {

inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

// First occurrence of word at or after from; eq compares two bytes.
template <class Eq>
const char *find(const char *from, const char *word, size_t n, Eq eq) {
  // The p[i] test in the inner loop stops a comparison at the end of the text, so a word longer
  // than what remains fails without reading past the NUL.
  for (const char *p = from; *p; p++) {
    size_t i = 0;
    while (i < n && p[i] && eq(uc(p[i]), uc(word[i]))) i++;
    if (i == n) return p;
  }
  return nullptr;
}

// A hit counts when the bytes around it are neither letters nor digits.
template <class Eq>
char *find_word(const char *text, const char *word, Eq eq) {
  if (text == nullptr || word == nullptr || *word == 0) return nullptr;
  size_t n = strlen(word);
  for (const char *p = text; (p = find(p, word, n, eq)) != nullptr; p += n) {
    // The p > text test avoids reading the byte before the text. In "concat cat", the hit for
    // "cat" at 3 is refused because 'n' precedes it, and the one at 7 is returned. An underscore
    // or a byte of 0x80 or above counts as a word boundary.
    bool before = p > text && qx_ascii::is_alnum(uc(p[-1]));
    bool after = p[n] != 0 && qx_ascii::is_alnum(uc(p[n]));
    if (!before && !after) return const_cast<char *>(p);
  }
  return nullptr;
}

bool exact(unsigned char a, unsigned char b) { return a == b; }

}  // namespace

char *str_istr(const char *text, const char *sub) {
  PL_ASSERT_TAG("pal", text != nullptr, "pstr!=NULL");
  PL_ASSERT_TAG("pal", sub != nullptr, "psubstr!=NULL");
  // An empty text gives NULL even for an empty sub. An empty sub in any other text gives the start
  // of the text.
  if (*text == 0) return nullptr;
  size_t n = strlen(sub);
  if (n == 0) return const_cast<char *>(text);
  return const_cast<char *>(find(text, sub, n, qx_ascii::ieq));
}

char *str_rstr(const char *text, const char *sub) {
  PL_ASSERT_TAG("pal", text != nullptr, "dst!=NULL");
  PL_ASSERT_TAG("pal", sub != nullptr, "src!=NULL");
  size_t len = strlen(text), n = strlen(sub);
  // Must precede the loop, whose start at len - n would otherwise lie before the text.
  if (n > len) return nullptr;
  // Walks back from the last position where sub still fits, so the first match is the last
  // occurrence. The start is checked after the comparison, so position 0 is tried and p does not
  // move below it. An empty sub matches at the closing NUL.
  for (const char *p = text + len - n;; p--) {
    if (memcmp(p, sub, n) == 0) return const_cast<char *>(p);
    if (p == text) return nullptr;
  }
}

char *str_find_word(const char *text, const char *word) { return find_word(text, word, exact); }
char *str_ifind_word(const char *text, const char *word) { return find_word(text, word, qx_ascii::ieq); }

char *str_has_chrs(const char *text, const char *set) {
  if (text == nullptr || set == nullptr) return nullptr;
  // The order of set decides, not the position in text: "ab:c/" with set "/:" returns the slash at
  // 4, although the colon at 2 comes earlier.
  for (const char *s = set; *s; s++)
    if (const char *p = strchr(text, *s)) return const_cast<char *>(p);
  return nullptr;
}

char *str_rpbrk(const char *text, const char *set) {
  if (text == nullptr || set == nullptr || *set == 0) return nullptr;
  const char *last = nullptr;
  for (const char *p = text; (p = strpbrk(p, set)) != nullptr; p++) last = p;
  return const_cast<char *>(last);
}

char *str_chr_n(const char *text, int ch, int n) {
  // n counts from 1. A zero byte is refused because strchr would find the closing NUL and p++
  // would then step beyond the text.
  if (text == nullptr || n <= 0 || (ch & 0xff) == 0) return nullptr;
  for (const char *p = text; (p = strchr(p, ch & 0xff)) != nullptr; p++)
    if (--n == 0) return const_cast<char *>(p);
  return nullptr;
}

int str_count_chr(const char *text, int ch) {
  int n = 0;
  if (text != nullptr && (ch & 0xff) != 0)
    for (const char *p = text; *p; p++) n += uc(*p) == (ch & 0xff);
  return n;
}

int str_count_chrs(const char *text, const char *set) {
  int n = 0;
  if (text != nullptr && set != nullptr && *set)
    for (const char *p = text; *p; p++) n += strchr(set, *p) != nullptr;
  return n;
}

// Returns 0 when the word is listed and -1 when it is not, so the result must not be used as a
// truth value. An empty word matches an empty field, such as the middle one of "a,,b".
int str_in_list(const char *word, const char *list, int sep) {
  if (word == nullptr || list == nullptr) return -1;
  size_t n = strlen(word);
  for (const char *p = list;;) {
    const char *end = strchrnul(p, sep & 0xff);
    // Comparing lengths first keeps a partial field from matching: "b" in "ab,b" fails on the
    // first field (2 bytes against 1) and matches the second.
    if (static_cast<size_t>(end - p) == n && memcmp(p, word, n) == 0) return 0;
    if (*end == 0) return -1;
    p = end + 1;
  }
}

size_t str_spn(const char *text, const char *set) { return (text && set) ? strspn(text, set) : 0; }
size_t str_cspn(const char *text, const char *set) {
  if (text == nullptr) return 0;
  // Without a set nothing stops the span, so it covers the whole text, whereas str_spn gives 0.
  return set ? strcspn(text, set) : strlen(text);
}

char *str_tok_r(char *text, const char *seps, char **cursor) { return strtok_r(text, seps, cursor); }

// Here sep is one separator string, whereas str_tok_r takes each byte of seps as a separator. Pass
// text on the first call and NULL afterwards. The text is cut in place: "--a--b" with "--" yields
// "a", "b", then NULL. A NULL or empty sep makes the rest one token.
char *str_tok_str(char *text, const char *sep, char **cursor) {
  char *s = text ? text : *cursor;
  if (s == nullptr) return nullptr;
  size_t n = sep ? strlen(sep) : 0;
  if (n > 0)
    while (strncmp(s, sep, n) == 0) s += n;  // leading separators make no token
  if (*s == 0) {
    *cursor = nullptr;
    return nullptr;
  }
  char *hit = n ? strstr(s, sep) : nullptr;
  if (hit) {
    *hit = 0;
    *cursor = hit + n;
  } else {
    *cursor = nullptr;
  }
  return s;
}

char *str_ctok(const char *text, const char *seps, char *out, size_t size) {
  if (text == nullptr || out == nullptr) return nullptr;
  size_t n = seps ? strcspn(text, seps) : strlen(text);
  if (n + 1 > size) {
    char head[STR_HEAD_SIZE];
    PL_LOG(LOG_LV_ERR, "pal", "need_len=%d req_len=%d head=[%s]\n", static_cast<int>(n + 1), static_cast<int>(size),
           str_get_head(text, head));
    pl_dump_stack();
    if (size > 0) out[0] = 0;
    return nullptr;
  }
  memmove(out, text, n);
  out[n] = 0;
  // Points at the separator, not past it, so the caller must step over it before the next field.
  // "key=val" with "=" needs a size of 4 and returns "=val"; at the last field the result points
  // at the NUL.
  return const_cast<char *>(text + n);
}
