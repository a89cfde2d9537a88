// Pieces of the dump engine shared by its source files: the output buffer,
// the printf-like field writers, the conversion scanner and the block display.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "applets/coreutils/dump.h"

struct qxfile_t;

// Output is gathered here and handed to the sink in large pieces, so a value
// costs no stream call. Whoever prints a message first flushes it, so that
// data and messages keep their order.
struct dump_out_t {
  char *buf;
  size_t len, cap;
  qxfile_t *sink;  // null: the text only accumulates (cap must then suffice)
};

// Hands the gathered text to the sink; a failed write ends the applet with
// "write error".
void dump_out_flush(dump_out_t *o);

inline char *dump_out_room(dump_out_t *o, size_t n) {
  if (o->cap - o->len < n) dump_out_flush(o);
  return o->buf + o->len;
}

// n bytes of text; pieces larger than the buffer go through in slices.
void dump_out_put_long(dump_out_t *o, const char *s, size_t n);
inline void dump_out_put(dump_out_t *o, const char *s, size_t n) {
  if (n > o->cap - o->len) return dump_out_put_long(o, s, n);
  memcpy(o->buf + o->len, s, n);
  o->len += n;
}
void dump_out_fill(dump_out_t *o, char c, size_t n);

// ---- conversions ----

// Scans one conversion starting at the "%": flags and width from
// "#-+ 0123456789", a precision after ".", then the conversion letters: one
// letter, or "_" and one letter, or "_a"/"_A" and the base letter. *end
// points past it (never past the text's NUL). conv_at points at the
// conversion's first letter ("_" for the engine's own).
struct dump_conv_t {
  dump_spec_t spec;
  const char *conv_at;
  const char *end;
  bool has_prec;
};
void dump_scan_conv(const char *pct, dump_conv_t *c);

// Field writers with the system printf's padding rules: width, "-", "0",
// precision, and for numbers "+", " " and "#". The conversion letter of the
// spec chooses the base of an integer (d i u: 10, o: 8, x X: 16).
void dump_put_int(dump_out_t *o, const dump_spec_t *s, uint64_t magnitude, bool negative);
void dump_put_str(dump_out_t *o, const dump_spec_t *s, const char *text, size_t n);
void dump_put_char(dump_out_t *o, const dump_spec_t *s, char c);
void dump_put_float(dump_out_t *o, const dump_spec_t *s, double v);

// ---- sizes, print units, display ----

// Computes the format-string sizes and the block size, then rewrites every
// format unit into print units. Malformed conversions end the applet.
void dump_prepare(dump_t *d);
// Shows the current block, whose first byte is at d->address.
void dump_show_block(dump_t *d);
// The end-address line: the end-address unit with d->end_address.
void dump_show_end(dump_t *d);
