// awk's printf and sprintf: the format walked piece by piece, each
// conversion applied to the next argument; integers go through 64 bits.
#include <cstdio>
#include <cstring>

#include "applets/editors/awk_int.h"
#include "applets/libbb/libbb.h"

namespace {

inline const char *vstr(awk_state_t *st, awk_var_t *v, size_t *len) {
  const char *s = awk_getvar_s(st, v);
  *len = v->s ? v->len : 0;
  return s;
}

// Formats one piece with one argument into ob (the C library's printf with
// a bounded first try and an exact second one).
template <class T>
void put_piece(awk_state_t *st, awk_obuf_t &ob, const char *fmt, T arg) {
  char small[256];
  int n = snprintf(small, sizeof small, fmt, arg);
  if (n < 0) syntax_error(st, "Invalid format specifier");
  if ((size_t)n < sizeof small) {
    ob.add(small, (size_t)n);
    return;
  }
  if (n > 64 * 1024 * 1024) bb_die_oom();
  char *big = static_cast<char *>(awk_alloc(st, (size_t)n + 1));
  snprintf(big, (size_t)n + 1, fmt, arg);
  ob.add(big, (size_t)n);
  awk_free(st, big);
}

}  // namespace

void awk_printf(awk_state_t *st, awk_node_t *list, awk_obuf_t *out) {
  awk_node_t *argv_small[32];
  awk_node_t **args = argv_small;
  int argc = awk_collect_args(list, argv_small, 32);
  if (argc > 32) {
    args = static_cast<awk_node_t **>(awk_alloc(st, (size_t)argc * sizeof(awk_node_t *)));
    awk_collect_args(list, args, argc);
  }
  if (argc == 0) syntax_error(st, "Too few arguments");
  awk_tmp_t tf(st);
  size_t flen;
  awk_var_t *fv = awk_evaluate(st, args[0], &tf);
  const char *f = vstr(st, fv, &flen);
  awk_tmp_t fcopy(st);
  awk_setvar_s(st, &fcopy, f, flen);
  const char *p = fcopy.s ? fcopy.s : "";
  const char *end = p + flen;
  int ai = 1;
  awk_obuf_t &ob = *out;
  while (p < end) {
    if (*p != '%') {
      const char *q = static_cast<const char *>(memchr(p, '%', (size_t)(end - p)));
      if (q == nullptr) q = end;
      ob.add(p, (size_t)(q - p));
      p = q;
      continue;
    }
    if (p[1] == '%') {
      ob.addc('%');
      p += 2;
      continue;
    }
    const char *s = p++;
    bool clean = true;  // only flags, width and precision before the letter
    while (p < end && !((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) {
      if (*p == '*') syntax_error(st, "%*x formats are not supported");
      if (!strchr("-+ #0123456789.", *p)) clean = false;
      p++;
    }
    if (p >= end) {  // no letter: the rest is copied as it stands
      ob.add(s, (size_t)(end - s));
      break;
    }
    if (clean) clean = awk_spec_ok(s + 1, p);
    char c = *p++;
    size_t plen = (size_t)(p - s);
    awk_tmp_t ta(st);
    awk_var_t *arg = nullptr;
    if (ai < argc) arg = awk_evaluate(st, args[ai], &ta);
    ai++;
    awk_tmp_t empty(st);
    if (arg == nullptr) arg = &empty;
    if (!clean || plen > 200 || !strchr("csdiouxXeEfFgGaA", c)) {
      ob.add(s, plen);
      continue;
    }
    char fmt[208];
    memcpy(fmt, s, plen);
    fmt[plen] = 0;
    if (c == 'c') {
      int ch;
      if ((arg->flags & VF_NUMBER) || ((arg->flags & VF_USER) && awk_is_numeric(st, arg)))
        ch = awk_toint(awk_getvar_i(st, arg)) & 0xFF;
      else ch = (unsigned char)awk_getvar_s(st, arg)[0];
      if (ch == 0) {
        // a NUL character: format a stand-in, then put the byte in its place
        size_t at = ob.len;
        put_piece(st, ob, fmt, 1);
        for (size_t i = at; i < ob.len; i++)
          if (ob.p[i] == 1) {
            ob.p[i] = 0;
            break;
          }
      } else {
        put_piece(st, ob, fmt, ch);
      }
    } else if (c == 's') {
      put_piece(st, ob, fmt, awk_getvar_s(st, arg));
    } else if (strchr("diouxX", c)) {
      double d = awk_getvar_i(st, arg);
      if (d > -9223372036854775808.0 && d < 9223372036854775808.0) {
        fmt[plen - 1] = 'l';
        fmt[plen] = 'l';
        fmt[plen + 1] = c;
        fmt[plen + 2] = 0;
        put_piece(st, ob, fmt, (long long)(int64_t)d);
      } else {
        // beyond 64 bits: the value's integral digits, never a wrapped number
        char g[220];
        memcpy(g, s, plen - 1);
        memcpy(g + plen - 1, ".0f", 4);
        const char *dot = strchr(g, '.');
        if (dot != g + plen - 1) {  // a precision was given: drop it
          memmove(const_cast<char *>(dot), g + plen - 1, 4);
        }
        put_piece(st, ob, g, d);
      }
    } else {
      put_piece(st, ob, fmt, awk_getvar_i(st, arg));
    }
  }
  if (args != argv_small) awk_free(st, args);
}
