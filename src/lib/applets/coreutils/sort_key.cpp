// sort's keys: the -k text read into a key record, and the key of a line
// found by fields and characters, trimmed of blanks and filtered.
#include <cctype>
#include <climits>
#include <cstring>

#include "applets/coreutils/sort_int.h"
#include "applets/libbb/libbb.h"

// The option letters; a key letter's place in this text is its bit.
static const char kSortLetters[] = "nghMVucszbrdfimS:T:o:k:*t:";

bool sort_is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A field or character number: decimal digits, not 0, within int.
static uint32_t read_position(const char **s) {
  const char *p = *s;
  if (*p < '0' || *p > '9') bb_simple_error_msg_and_die("bad field specification");
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (uint64_t)(*p - '0');
    if (v > INT_MAX) bb_simple_error_msg_and_die("bad field specification");
  }
  if (v == 0) bb_simple_error_msg_and_die("bad field specification");
  *s = p;
  return (uint32_t)v;
}

void sort_parse_key(const char *text, sort_key_t *key) {
  *key = sort_key_t{};
  const char *s = text;
  for (int part = 0; part < 2; part++) {
    uint32_t &field = part ? key->end_field : key->start_field;
    uint32_t &chr = part ? key->end_char : key->start_char;
    field = read_position(&s);
    if (*s == '.') {
      s++;
      chr = read_position(&s);
    }
    for (; *s; s++) {
      if (*s == ',' && part == 0) break;
      const char *at = strchr(kSortLetters, *s);
      if (at == nullptr) bb_simple_error_msg_and_die("unknown key option");
      uint32_t bit = 1u << (at - kSortLetters);
      if (!(bit & (SORT_KEY_BITS & ~SORT_BB))) bb_simple_error_msg_and_die("unknown sort type");
      // After the comma, b is about the end: trailing blanks.
      key->flags |= (part && bit == SORT_B) ? SORT_BB : bit;
    }
    if (*s != ',') break;
    s++;
  }
}

// Skips n fields from the line start. *on_sep tells whether the last byte
// passed (in the last field skipped) was the separator.
static size_t skip_fields(const char *line, size_t len, uint32_t n, char sep, bool *on_sep) {
  size_t pos = 0;
  bool last_sep = false;
  for (uint32_t i = 0; i < n; i++) {
    last_sep = false;
    if (sep) {
      const void *hit = pos < len ? memchr(line + pos, sep, len - pos) : nullptr;
      if (hit == nullptr) {
        pos = len;
      } else {
        pos = (size_t)(static_cast<const char *>(hit) - line) + 1;
        last_sep = true;
      }
    } else {
      while (pos < len && sort_is_blank((unsigned char)line[pos])) pos++;
      while (pos < len && !sort_is_blank((unsigned char)line[pos])) pos++;
    }
    if (pos == len && !last_sep) {
      // Nothing left: further fields are empty and pass no separator.
      break;
    }
  }
  if (on_sep) *on_sep = last_sep;
  return pos;
}

sort_span_t sort_key_span(const char *line, size_t len, const sort_key_t &key, uint32_t flags, char sep) {
  size_t start = key.start_field ? skip_fields(line, len, key.start_field - 1, sep, nullptr) : len;
  size_t end = len;
  if (key.end_field) {
    bool on_sep = false;
    end = skip_fields(line, len, key.end_field, sep, &on_sep);
    if (on_sep) end--;  // "a:b:" ends the key before its separator
  }
  if (flags & SORT_B)
    while (start < len && sort_is_blank((unsigned char)line[start])) start++;
  if (flags & SORT_BB)
    while (end > start && sort_is_blank((unsigned char)line[end - 1])) end--;
  if (key.end_char) {
    // Counted from the start of the end field.
    size_t field = skip_fields(line, len, key.end_field - 1, sep, nullptr);
    end = key.end_char > len - field ? len : field + key.end_char;
  }
  if (key.start_char) start = key.start_char - 1 > len - start ? len : start + key.start_char - 1;
  if (end < start) end = start;
  return {start, end};
}

// Byte tables of the system library's classes, built once per process from
// the C library so that they follow its table for single bytes.
namespace {
struct byte_tables {
  unsigned char upper[256];
  bool dict[256];   // kept by -d: blanks, letters, digits
  byte_tables() {
    for (int c = 0; c < 256; c++) {
      upper[c] = (unsigned char)toupper(c);
      dict[c] = sort_is_blank((unsigned char)c) || (c < 0x80 && isalnum(c));
    }
  }
};
const byte_tables &tables() {
  static const byte_tables t;
  return t;
}
}  // namespace

std::string_view sort_get_key(const char *line, size_t len, const sort_key_t &key, uint32_t flags, char sep,
                              std::string &buf) {
  if (key.start_field == 1 && !key.start_char && !key.end_field && !key.end_char &&
      !(flags & (SORT_B | SORT_BB | SORT_COPY_BITS)))
    return {line, len};
  sort_span_t sp = sort_key_span(line, len, key, flags, sep);
  std::string_view k(line + sp.start, sp.end - sp.start);
  if (!(flags & SORT_COPY_BITS)) return k;
  const byte_tables &t = tables();
  buf.clear();
  for (unsigned char c : k) {
    if ((flags & SORT_D) && !t.dict[c]) continue;
    if ((flags & SORT_I) && (c < 0x20 || c > 0x7e)) continue;
    buf.push_back((char)((flags & SORT_F) ? t.upper[c] : c));
  }
  return buf;
}
