// The dump engine's output buffer, its printf-like field writers (integers,
// texts and characters written directly; floating point through the system
// printf) and the scanner of one conversion.
#include <cstdio>
#include <string>

#include "applets/coreutils/dump_int.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

// ---- the output buffer ----

void dump_out_flush(dump_out_t *o) {
  if (o->sink == nullptr) {  // accumulate: grow instead of writing
    size_t cap = o->cap ? o->cap * 2 : 4096;
    o->buf = static_cast<char *>(bb_xrealloc(o->buf, cap));
    o->cap = cap;
    return;
  }
  size_t n = o->len;
  o->len = 0;
  if (n && qx_fwrite(o->buf, 1, n, o->sink) != n) bb_simple_perror_msg_and_die("write error");
}

void dump_out_put_long(dump_out_t *o, const char *s, size_t n) {
  while (n > 0) {
    if (o->len == o->cap) dump_out_flush(o);
    size_t m = o->cap - o->len < n ? o->cap - o->len : n;
    memcpy(o->buf + o->len, s, m);
    o->len += m;
    s += m;
    n -= m;
  }
}

void dump_out_fill(dump_out_t *o, char c, size_t n) {
  while (n > 0) {
    if (o->len == o->cap) dump_out_flush(o);
    size_t m = o->cap - o->len < n ? o->cap - o->len : n;
    memset(o->buf + o->len, c, m);
    o->len += m;
    n -= m;
  }
}

// ---- field writers ----

namespace {

constexpr size_t kDirect = 128;  // fields up to this size are written in place
constexpr size_t kFast = 32;     // integer fields up to this size take the fixed-size path

int base_of(char conv) { return conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10; }

// Pads a body of n bytes to the conversion's width: blanks before it, or after it
// with "-". Returns the blanks to put before; *after gets those after.
size_t pad_before(const dump_spec_t *s, size_t n, size_t *after) {
  size_t pad = s->width > 0 && (size_t)s->width > n ? (size_t)s->width - n : 0;
  *after = s->minus ? pad : 0;
  return s->minus ? 0 : pad;
}

}  // namespace

namespace {

unsigned count_digits(uint64_t v, unsigned base) {
  if (base == 16) return v ? (unsigned)(67 - __builtin_clzll(v)) / 4 : 1;
  if (base == 8) return v ? (unsigned)(66 - __builtin_clzll(v)) / 3 : 1;
  unsigned n = 1;
  while (v >= 10) {
    v /= 10;
    n++;
  }
  return n;
}

// Writes the digits of v ending just before e.
void put_digits(char *e, uint64_t v, unsigned base, const char *set) {
  if (base == 10) {
    do *--e = (char)('0' + v % 10); while ((v /= 10) != 0);
  } else {
    unsigned shift = base == 8 ? 3 : 4;
    do *--e = set[v & (base - 1)]; while ((v >>= shift) != 0);
  }
}

}  // namespace

void dump_put_int(dump_out_t *o, const dump_spec_t *s, uint64_t magnitude, bool negative) {
  const char *set = s->conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  unsigned base = (unsigned)base_of(s->conv);
  size_t nd = magnitude == 0 && s->prec == 0 ? 0 : count_digits(magnitude, base);
  char sign = 0;
  if (s->conv == 'd' || s->conv == 'i') sign = negative ? '-' : s->plus ? '+' : s->space ? ' ' : 0;
  size_t zeros = s->prec > 0 && (size_t)s->prec > nd ? (size_t)s->prec - nd : 0;
  // "#" with o: the first digit is a 0 (one is added unless there is one)
  if (s->conv == 'o' && s->hash && zeros == 0 && (nd == 0 || magnitude != 0)) zeros = 1;
  size_t plen = s->hash && magnitude != 0 && base == 16 ? 2 : 0;
  size_t body = (sign ? 1 : 0) + plen + zeros + nd;
  size_t after, before = pad_before(s, body, &after);
  if (!s->minus && s->zero && s->prec < 0) {
    zeros += before;
    before = 0;
  }
  size_t total = before + (sign ? 1 : 0) + plen + zeros + nd + after;
  if (total <= kFast) {
    // Fixed-size fills, so no library call is made per value; only the
    // first total bytes are kept.
    char *w = dump_out_room(o, 3 * kFast);
    memset(w, ' ', kFast);
    char *q = w + before;
    if (sign) *q++ = sign;
    if (plen) {
      *q++ = '0';
      *q++ = s->conv;
    }
    if (zeros) memset(q, '0', kFast);
    q += zeros + nd;
    if (nd) put_digits(q, magnitude, base, set);
    if (after) memset(q, ' ', kFast);
    o->len += total;
    return;
  }
  char digits[24];
  if (nd) put_digits(digits + nd, magnitude, base, set);
  dump_out_fill(o, ' ', before);
  if (sign) dump_out_put(o, &sign, 1);
  if (plen) dump_out_put(o, s->conv == 'X' ? "0X" : "0x", 2);
  dump_out_fill(o, '0', zeros);
  dump_out_put(o, digits, nd);
  dump_out_fill(o, ' ', after);
}

void dump_put_str(dump_out_t *o, const dump_spec_t *s, const char *text, size_t n) {
  if (s->prec >= 0 && (size_t)s->prec < n) n = (size_t)s->prec;
  size_t after, before = pad_before(s, n, &after);
  if (before + n + after <= kDirect) {
    char *w = dump_out_room(o, before + n + after);
    memset(w, ' ', before);
    memcpy(w + before, text, n);
    memset(w + before + n, ' ', after);
    o->len += before + n + after;
    return;
  }
  dump_out_fill(o, ' ', before);
  dump_out_put(o, text, n);
  dump_out_fill(o, ' ', after);
}

void dump_put_char(dump_out_t *o, const dump_spec_t *s, char c) {
  if (s->width <= 1) {  // the common case: the byte alone
    *dump_out_room(o, 1) = c;
    o->len++;
    return;
  }
  dump_spec_t t = *s;
  t.prec = -1;  // a precision does not apply to a character
  dump_put_str(o, &t, &c, 1);
}

void dump_put_float(dump_out_t *o, const dump_spec_t *s, double v) {
  char buf[128];
  int n = snprintf(buf, sizeof buf, s->fmt, v);
  if (n < 0) return;
  if ((size_t)n < sizeof buf) return dump_out_put(o, buf, (size_t)n);
  std::string big((size_t)n + 1, '\0');
  snprintf(big.data(), big.size(), s->fmt, v);
  dump_out_put(o, big.data(), (size_t)n);
}

// ---- the conversion scanner ----

namespace {

constexpr int32_t kMaxField = 1 << 20;  // widths and precisions saturate here

int32_t add_digit(int32_t v, char d) {
  int64_t r = (int64_t)v * 10 + (d - '0');
  return r > kMaxField ? kMaxField : (int32_t)r;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The spec as a printf conversion, for the system printf.
void rebuild(dump_spec_t *s, bool has_prec) {
  char *w = s->fmt;
  *w++ = '%';
  if (s->minus) *w++ = '-';
  if (s->plus) *w++ = '+';
  if (s->space) *w++ = ' ';
  if (s->hash) *w++ = '#';
  if (s->zero) *w++ = '0';
  size_t room = sizeof s->fmt - (size_t)(w - s->fmt);
  int n = 0;
  if (s->width > 0) n = snprintf(w, room, "%d", (int)s->width);
  w += n;
  room -= (size_t)n;
  if (has_prec) {
    n = snprintf(w, room, ".%d", (int)s->prec);
    w += n;
  }
  *w++ = s->conv ? s->conv : 's';
  *w = '\0';
}

}  // namespace

void dump_scan_conv(const char *pct, dump_conv_t *c) {
  memset(c, 0, sizeof *c);
  dump_spec_t *s = &c->spec;
  s->prec = -1;
  const char *p = pct + 1;
  bool in_width = false;
  for (; *p && strchr("#-+ 0123456789", *p); p++) {
    char ch = *p;
    if (is_digit(ch) && (in_width || ch != '0')) {
      if (!in_width) s->width = 0;
      in_width = true;
      s->width = add_digit(s->width, ch);
      continue;
    }
    in_width = false;
    switch (ch) {
      case '#': s->hash = 1; break;
      case '-': s->minus = 1; break;
      case '+': s->plus = 1; break;
      case ' ': s->space = 1; break;
      case '0': s->zero = 1; break;
    }
  }
  if (*p == '.') {
    p++;
    s->prec = 0;  // "." alone is precision 0, as for printf
    if (is_digit(*p)) {
      c->has_prec = true;
      while (is_digit(*p)) s->prec = add_digit(s->prec, *p++);
    }
  }
  c->conv_at = p;
  if (*p == '_') {
    p++;
    if (*p == 'a' || *p == 'A') {
      p++;
      s->conv = *p;
      if (*p) p++;
    } else {
      s->conv = *p;
      if (*p) p++;
    }
  } else {
    s->conv = *p;
    if (*p) p++;
  }
  c->end = p;
  rebuild(s, s->prec >= 0);
}
