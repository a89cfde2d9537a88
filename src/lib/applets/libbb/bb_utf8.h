// UTF-8 for the applets' display: decoding, encoding, counting, the display
// width of a character, and the conversion of names into printable text.
#pragma once
#include <cstddef>
#include <cstdint>

// The next character at *p (sequences of up to six bytes), *p moved past
// it; -1 for an invalid or overlong sequence (*p moved one byte).
int32_t bb_utf8_decode(const char **p);
// wc as UTF-8 (up to six bytes) at buf; the end.
char *bb_utf8_encode(char *buf, uint32_t wc);
// Characters in s, an undecodable byte counting as one.
size_t bb_utf8_count(const char *s);
// 0 for NUL and combining characters, -1 for control characters,
// surrogates, non-characters and values above 0x2FFFF, 2 for wide ones, else 1.
int bb_wcwidth(uint32_t wc);

struct bb_uni_stat_t {
  unsigned byte_count;
  unsigned unicode_count;
  unsigned unicode_width;
};
enum { BB_UNI_PAD = 1 };  // pad with blanks up to width
// src itself when all its bytes are printable ASCII and no width is asked
// for; else a new text (the text ring) with every undecodable or unprintable
// character as U+FFFD, cut to width columns when width is not 0 (and padded
// to it with BB_UNI_PAD). stats (may be null) receives the result's facts.
const char *bb_printable_string(bb_uni_stat_t *stats, const char *src, unsigned width, int flags);

// ASCII-only character classes.
inline bool bb_isspace(int c) { return c == ' ' || (c >= 9 && c <= 13); }
inline bool bb_isalnum(int c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}
inline bool bb_ispunct(int c) { return c > 0x20 && c < 0x7f && !bb_isalnum(c); }
