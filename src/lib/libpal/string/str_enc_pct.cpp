// Percent encoding: the escape sets as 256-bit tables, the escaper, and the
// three-state unescaper of URI and URL-argument texts.
#include <array>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_enc.h"

namespace {

using set_t = std::array<uint32_t, 8>;

// A set of bytes: the control bytes and the blank always, the bytes 0x7F and
// above when high is set, and the listed characters.
constexpr set_t make_set(const char *chars, bool high) {
  set_t s{};
  for (int c = 0; c <= 0x20; c++) s[c >> 5] |= 1u << (c & 31);
  if (high)
    for (int c = 0x7f; c < 0x100; c++) s[c >> 5] |= 1u << (c & 31);
  for (const char *p = chars; *p; p++) {
    unsigned c = (unsigned char)*p;
    s[c >> 5] |= 1u << (c & 31);
  }
  return s;
}

constexpr set_t kSets[] = {
    make_set("#%?", true),                                  // URI
    make_set("#%&+;=?", true),                              // URL arguments
    make_set("!\"#$%&'()*+,/:;<=>?@[]\\^`{}|", true),       // URI component
    make_set("\"#%'", true),                                // HTML
    make_set("\"'", true),                                  // refresh
    make_set("%", false),                                   // memcached
    make_set("%", false),                                   // mail authentication
};

constexpr char kHexUpper[] = "0123456789ABCDEF";

bool in_set(const set_t &s, unsigned char c) { return (s[c >> 5] >> (c & 31)) & 1u; }

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c |= 0x20;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

uintptr_t str_escape_uri_type(char *out, const void *data, size_t n, int type) {
  const set_t &set = kSets[(type >= 0 && type <= STR_ESCAPE_MAIL_AUTH) ? type : 0];
  const unsigned char *p = static_cast<const unsigned char *>(data);
  if (out == nullptr) {
    size_t need = n + 1;
    for (size_t i = 0; i < n; i++)
      if (in_set(set, p[i])) need += 2;
    return need;
  }
  char *d = out;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = p[i];
    if (in_set(set, c)) {
      *d++ = '%';
      *d++ = kHexUpper[c >> 4];
      *d++ = kHexUpper[c & 15];
    } else {
      *d++ = (char)c;
    }
  }
  *d = 0;
  return (uintptr_t)d;
}

int str_escape_url_args(const char *text, char *out, size_t size) {
  PL_ASSERT_RET(text && out, -1);
  size_t n = strlen(text);
  size_t rlen = str_escape_uri_type(nullptr, text, n, STR_ESCAPE_ARGS);
  if (size > 0) out[0] = 0;
  PL_ASSERT_RET_TAG("pal", rlen <= size, "rlen<=bsize", -1);
  str_escape_uri_type(out, text, n, STR_ESCAPE_ARGS);
  return 0;
}

char *str_escape_url_args_alloc(const char *text) {
  PL_ASSERT_RET(text, nullptr);
  size_t n = strlen(text);
  size_t rlen = str_escape_uri_type(nullptr, text, n, STR_ESCAPE_ARGS);
  char *out = static_cast<char *>(os_malloc(rlen));
  if (out != nullptr) str_escape_uri_type(out, text, n, STR_ESCAPE_ARGS);
  return out;
}

// States: usual, after '%', after the first digit. The callers pass the text
// with its NUL, so the NUL is normally copied; a stop or an escape cut by the
// end of the input still leaves a NUL behind the output (not counted by *dst).
void str_unescape_uri_type(char **dst, const char **src, size_t n, int flags) {
  enum { USUAL, QUOTED, QUOTED_SECOND } state = USUAL;
  const bool stop_at_q = (flags & (STR_UNESCAPE_URI | STR_UNESCAPE_REDIRECT)) != 0;
  char *d = *dst;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(*src);
  int first = 0;
  bool ended_nul = false;
  while (n-- > 0) {
    unsigned char ch = *s++;
    switch (state) {
      case USUAL:
        if (ch == '%') {
          state = QUOTED;
          break;
        }
        *d++ = (char)ch;
        if (ch == '?' && stop_at_q) goto done;
        ended_nul = ch == 0;
        break;
      case QUOTED:
        first = hex_digit(ch);
        if (first >= 0) {
          state = QUOTED_SECOND;
          break;
        }
        // Not an escape: the '%' goes, the byte stays.
        *d++ = (char)ch;
        ended_nul = ch == 0;
        state = USUAL;
        break;
      case QUOTED_SECOND: {
        int second = hex_digit(ch);
        state = USUAL;
        if (second < 0) {
          ended_nul = false;  // the pending escape and this byte are dropped
          break;
        }
        char c = (char)((first << 4) | second);
        *d++ = c;
        if (c == '?' && stop_at_q) goto done;
        ended_nul = c == 0;
        break;
      }
    }
  }
done:
  *src = reinterpret_cast<const char *>(s);
  if (!ended_nul) *d = 0;
  *dst = d;
}

namespace {

int unescape(const char *text, char *out, size_t size, int flags) {
  PL_ASSERT_RET(text && out, -1);
  size_t len = strlen(text);
  PL_ASSERT_RET_TAG("pal", len + 1 <= size, "len<=bsize", -1);
  char *d = out;
  const char *s = text;
  str_unescape_uri_type(&d, &s, len + 1, flags);
  return 0;
}

}  // namespace

int str_unescape_uri(const char *text, char *out, size_t size) {
  return unescape(text, out, size, STR_UNESCAPE_URI);
}

int str_unescape_url_args(const char *text, char *out, size_t size) {
  return unescape(text, out, size, STR_UNESCAPE_ARGS);
}
