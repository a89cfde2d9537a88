// JSON, tab and CSV escaping and the escaping of double-NUL lists: one
// byte-by-byte walker per escaping, run once to measure and once to write.
#include "libpal/string/str_escape.h"

#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_vector.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The letter of the five controls with a named escape, or 0.
char named_control(unsigned char c) {
  switch (c) {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return 0;
  }
}

// Writes the escape of one byte into out (at most 6 bytes); its length.
size_t json_piece(unsigned char c, char *out) {
  if (char l = named_control(c)) {
    out[0] = '\\';
    out[1] = l;
    return 2;
  }
  if (c < 0x20) {
    memcpy(out, "\\u00", 4);
    // The two hex digits are the high and low half of the byte: 0x1F gives 1 and 15, so the piece
    // ends in 1F.
    out[4] = kHex[c >> 4];
    out[5] = kHex[c & 15];
    return 6;
  }
  if (c == '"' || c == '\\') {
    out[0] = '\\';
    out[1] = (char)c;
    return 2;
  }
  out[0] = (char)c;
  return 1;
}

size_t tab_piece(unsigned char c, char *out) {
  if (c < 0x20) {
    char l = named_control(c);
    out[0] = '\\';
    // A control without a letter keeps its raw byte after the backslash, so 0x01 becomes a
    // backslash followed by 0x01 and each control takes exactly two bytes.
    out[1] = c == 0 ? '0' : l ? l : (char)c;
    return 2;
  }
  if (c == '\\') {
    out[0] = out[1] = '\\';
    return 2;
  }
  out[0] = (char)c;
  return 1;
}

using piece_fn = size_t (*)(unsigned char, char *);

// Starts at 1 for the closing NUL, then adds the length of each piece. For the JSON walker, the
// three bytes a, double quote and line feed need 1 + 1 + 2 + 2 = 6.
size_t measure(piece_fn piece, const char *src, size_t n) {
  char tmp[8];
  size_t need = 1;
  // The cast keeps bytes from 0x80 up positive; as negative chars they would pass the test for
  // controls below 0x20.
  for (size_t i = 0; i < n; i++) need += piece((unsigned char)src[i], tmp);
  return need;
}

void report_overflow(const char *src, size_t need, size_t size) {
  char head[STR_HEAD_SIZE];
  PL_LOG(LOG_LV_ERR, "pal", "need_size=%zu buf_size=%zu head=[%s]\n", need, size, str_get_head(src, head));
  pl_dump_stack();
}

int escape_imp(piece_fn piece, const char *src, size_t n, char *dst, size_t size) {
  if (src == nullptr) n = 0;
  // Tested before the size, so a measuring call may pass size 0. This result counts the NUL, while
  // the length returned after writing does not.
  if (dst == nullptr) return (int)measure(piece, src, n);
  if (size == 0) return -1;
  size_t pos = 0;
  char tmp[8];
  for (size_t i = 0; i < n; i++) {
    size_t k = piece((unsigned char)src[i], tmp);
    // Using >= keeps one byte free for the NUL: a two-byte piece at pos 0 needs size 3. Pieces go
    // in whole or not at all, so an escape is never cut in half.
    if (pos + k >= size) {
      dst[0] = 0;
      // The source is measured again from the start, since pos only covers what fitted so far and
      // the log is to show the full need.
      report_overflow(src, measure(piece, src, n), size);
      return -1;
    }
    memcpy(dst + pos, tmp, k);
    pos += k;
  }
  dst[pos] = 0;
  return (int)pos;
}

char *escape_alloc(piece_fn piece, const char *src) {
  size_t n = src ? strlen(src) : 0;
  size_t need = measure(piece, src, n);
  char *out = static_cast<char *>(os_malloc(need));
  if (out == nullptr) return nullptr;
  // The result needs no check: need was measured with the same walker over the same bytes.
  escape_imp(piece, src, n, out, need);
  return out;
}

}  // namespace

int str_escape_json_imp(const char *src, size_t n, char *dst, size_t size) {
  return escape_imp(json_piece, src, n, dst, size);
}

int str_escape_tab_imp(const char *src, size_t n, char *dst, size_t size) {
  return escape_imp(tab_piece, src, n, dst, size);
}

char *str_escape_json(const char *src, char *dst, size_t size) {
  PL_ASSERT_RET(dst != NULL, nullptr);
  if (size == 0) return nullptr;
  return escape_imp(json_piece, src, src ? strlen(src) : 0, dst, size) < 0 ? nullptr : dst;
}

char *str_escape_tab_buf(const char *src, char *dst, size_t size) {
  PL_ASSERT_RET(dst != NULL, nullptr);
  if (size == 0) return nullptr;
  return escape_imp(tab_piece, src, src ? strlen(src) : 0, dst, size) < 0 ? nullptr : dst;
}

char *str_escape_json_alloc(const char *src) { return escape_alloc(json_piece, src); }

char *str_escape_tab(const char *src) { return escape_alloc(tab_piece, src); }

char *str_escape_tab_zz_buf(const char *list, int limit, char *dst, size_t size) {
  PL_ASSERT_RET(dst != NULL, nullptr);
  if (size == 0) return nullptr;
  if (limit <= 0) limit = 65536;
  // A NULL list takes the same path as one without its closing pair.
  int len = list ? str_zz_len(list, limit) : -1;
  // len counts the bytes before the closing pair; an empty list is the pair itself.
  if (len <= 0) {
    if (len < 0) {
      char head[STR_HEAD_SIZE] = "";
      size_t hn = 0;  // the head read within the limit: the list has no end to stop at
      for (int i = 0; list && i < limit && hn < sizeof head - 1 && list[i]; i++) head[hn++] = list[i];
      head[hn] = 0;
      PL_LOG(LOG_LV_ERR, "pal", "[%s] error: not zz end", head);
      pl_dump_stack();
    }
    return str_safecopy(dst, size, "\\0\\0") == 0 ? dst : nullptr;
  }
  // The two extra bytes are the closing pair, which is escaped like the rest: items a and b have
  // len 3, so 5 bytes are read and 8 characters written.
  return escape_imp(tab_piece, list, (size_t)len + 2, dst, size) < 0 ? nullptr : dst;
}

int str_escape_csv_field(const char *src, size_t n, char *dst, size_t needed) {
  PL_ASSERT_RET(dst != NULL, -1);
  // The size passed on is needed, not the real room, which leaves the two bytes behind it for the
  // quotes.
  int len = escape_imp(json_piece, src, n, dst, needed);
  if (len < 0) return -1;
  if (memchr(dst, ',', (size_t)len) != nullptr && dst[0] != '"') {
    // The regions overlap, hence memmove. The old NUL is not moved, so a new one is written: a,b
    // has len 3, its quotes land at 0 and 4 and the NUL at 5, filling needed + 2 = 6 bytes.
    memmove(dst + 1, dst, (size_t)len);
    dst[0] = '"';
    dst[len + 1] = '"';
    dst[len + 2] = 0;
    len += 2;
  }
  return len;
}

char *str_escape_csv(const char *src, char *dst, size_t size) {
  PL_ASSERT_RET(dst != NULL, nullptr);
  size_t n = src ? strlen(src) : 0;
  size_t nsize = measure(json_piece, src, n);
  // Room for the quotes is demanded even when the text holds no comma, because the field writer
  // relies on it without checking.
  if (size < nsize + 2) {
    PL_LOG(LOG_LV_ERR, "pal", "expr[%s]: assert failed\n", "dsize >= (nsize + 2)");
    pl_dump_stack();
    if (size > 0) dst[0] = 0;  // never leave stale bytes for the caller to read
    return nullptr;
  }
  return str_escape_csv_field(src, n, dst, nsize) < 0 ? nullptr : dst;
}

char *str_escape_csv_alloc(const char *src) {
  size_t n = src ? strlen(src) : 0;
  size_t nsize = measure(json_piece, src, n);
  char *out = static_cast<char *>(os_malloc(nsize + 2));
  if (out == nullptr) return nullptr;
  str_escape_csv_field(src, n, out, nsize);
  return out;
}
