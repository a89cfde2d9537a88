// awk values: setting and reading texts and numbers, numeric strings, the
// number formatter, the special-variable handler, fields and splitting.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "applets/editors/awk_int.h"
#include "applets/libbb/libbb.h"
#include "applets/libbb/bb_str.h"

namespace {

// Keeps a value's text and number forms in step: setters store one form, and getters derive the
// other on demand and remember it with VF_CACHED. Ownership rests on VF_FIXED, which marks text
// that belongs to someone else. Setters that end in special() hand special variables to
// awk_handle_special, which keeps $0, the fields, NF and the separators consistent. $0 is split
// lazily: awk_split_f0 cuts it into pieces in st->fstrings that the fields borrow, and assigning a
// field or NF joins the fields back into $0. Internal updates of NF and $0 bypass special() so
// that the handler does not trigger itself.
inline bool owned_text(const awk_var_t *v) { return v->s != nullptr && !(v->flags & VF_FIXED); }

// Makes v hold len bytes of its own text (its buffer is reused when large
// enough) copied from s, which may point into v's old text.
void put_text(awk_state_t *st, awk_var_t *v, const char *s, size_t len) {
  // Fixed text gives null here, so borrowed memory is neither overwritten nor freed.
  char *old = owned_text(v) ? v->s : nullptr;
  if (old != nullptr && awk_alloc_size(old) >= len + 1) {
    // memmove, because s may be a part of this same buffer, as when a value is set to its own
    // tail.
    memmove(old, s, len);
    v->s = old;
  } else {
    // The new buffer is filled before the old one is freed, since s may point into the old one.
    char *n = static_cast<char *>(awk_alloc(st, len + 1));
    memcpy(n, s, len);
    awk_free(st, old);
    v->s = n;
  }
  v->s[len] = 0;
  v->len = (uint32_t)len;
}

// Setters call this last, because the handler reads the value just stored.
inline void special(awk_state_t *st, awk_var_t *v) {
  if (v->flags & VF_SPECIAL) awk_handle_special(st, v);
}

// A double holds powers of ten exactly up to 1e22, so one division by an entry rounds only once.
const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

// Takes flags, then width digits, then an optional dot with digits, and succeeds if that reaches
// e; an empty span passes. For "-08.3" the steps take "-0", "8" and ".3". strchr also finds the
// terminating NUL, hence the extra test of *s.
bool awk_spec_ok(const char *s, const char *e) {
  while (s < e && strchr("-+ #0", *s) && *s) s++;
  while (s < e && *s >= '0' && *s <= '9') s++;
  if (s < e && *s == '.') {
    s++;
    while (s < e && *s >= '0' && *s <= '9') s++;
  }
  return s == e;
}

namespace {

// Accepts a format with exactly one conversion (flags, width and precision
// only) ending the text, so that the C library reads one double argument.
bool format_ok(const char *fmt, size_t n) {
  int convs = 0;
  for (size_t i = 0; i < n; i++) {
    if (fmt[i] != '%') continue;
    // "%%" prints a percent sign and uses no argument, so it is not counted.
    if (fmt[i + 1] == '%') {
      i++;
      continue;
    }
    i++;
    size_t b = i;
    while (i < n && strchr("-+ #0123456789.", fmt[i]) && fmt[i]) i++;
    // The conversion letter must be the last character: "%5.2f" stops at index 4 of 5 and passes,
    // while "%.2f%d" stops at the first f and is refused.
    if (i != n - 1 || !awk_spec_ok(fmt + b, fmt + i)) return false;
    convs++;
  }
  return convs == 1;
}

}  // namespace

// Cuts the fraction off and clamps, because casting a double outside the range of int is
// undefined. NaN, the one value unequal to itself, gives 0; -3.9 gives -3 and 3e9 gives
// 2147483647.
int awk_toint(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return (int)-2147483647 - 1;
  return (int)d;
}

int64_t awk_toll(double d) {
  if (!(d == d)) return 0;
  // As a double this constant rounds up to 2 to the power 63, the first value that no longer fits,
  // so >= is the exact limit.
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return (int64_t)d;
}

// Reads plain decimals without the library: m collects the digits as an integer, e10 goes down by
// one per decimal, and a single division gives the result. "-12.50" gives m = 1250 and e10 = -2,
// hence -12.5. Other forms are left to strtod.
double awk_strtod(const char *s, const char **end) {
  const char *p = s;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') p++;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  // Hexadecimal, words such as "inf" and texts that do not start like a number go to strtod, which
  // sets end to s when it finds no number.
  if (!((*p >= '0' && *p <= '9') || *p == '.') || (*p == '0' && (p[1] == 'x' || p[1] == 'X'))) goto slow;
  {
    // The enclosing block keeps these variables out of scope at the label, as a goto may not jump
    // past initialisations.
    uint64_t m = 0;
    int nd = 0, e10 = 0;
    bool any = false;
    while (*p >= '0' && *p <= '9') {
      any = true;
      // Leading zeros do not use up precision: "0.00012" counts two digits while e10 still reaches
      // -5.
      if (m != 0 || *p != '0') {
        // Integers of up to 15 digits are exact in a double; a longer one could be rounded twice.
        if (++nd > 15) goto slow;
        m = m * 10 + (uint64_t)(*p - '0');
      }
      p++;
    }
    if (*p == '.') {
      p++;
      while (*p >= '0' && *p <= '9') {
        any = true;
        if (m != 0 || *p != '0') {
          if (++nd > 15) goto slow;
          m = m * 10 + (uint64_t)(*p - '0');
        }
        e10--;
        p++;
      }
    }
    // A lone dot, an exponent or more than 22 decimals start over in strtod; the last would also
    // index past kPow10.
    if (!any || *p == 'e' || *p == 'E' || e10 < -22) goto slow;
    double d = (double)m;
    if (e10 < 0) d /= kPow10[-e10];
    *end = p;
    return neg ? -d : d;
  }
slow:
  char *e;
  // Reads again from s, blanks and sign included, so neg must not be applied here.
  double d = strtod(s, &e);
  *end = e;
  return d;
}

// Returns st->g_buf, so a caller must copy the text before the buffer is used again. Whole numbers
// within 64 bits ignore fmt: 1000000 prints in full where "%.6g" would give "1e+06".
const char *awk_fmt_num(awk_state_t *st, const char *fmt, double x, size_t *lenp) {
  char *buf = st->g_buf;
  int n;
  // The range is tested before the cast, which is undefined outside it; NaN fails the comparisons
  // and goes on to the format.
  if (x > -9223372036854775808.0 && x < 9223372036854775808.0 && (double)(int64_t)x == x) {
    n = snprintf(buf, sizeof st->g_buf, "%lld", (long long)(int64_t)x);
  } else {
    size_t fl = strlen(fmt);
    char c = fl ? fmt[fl - 1] : 0;
    if (c == 0 || !strchr("diouxXeEfFgGaA", c) || !format_ok(fmt, fl)) syntax_error(st, "Invalid format specifier");
    if (strchr("diouxX", c)) {
      if (x > -9223372036854775808.0 && x < 9223372036854775808.0) {
        // The argument is passed as long long, so "ll" goes in before the letter: "%5d" becomes
        // "%5lld", and 3.7 prints as 3 in five columns.
        char f2[64];
        // The new format needs the old length plus two letters and the NUL.
        if (fl + 3 > sizeof f2) syntax_error(st, "Invalid format specifier");
        memcpy(f2, fmt, fl - 1);
        f2[fl - 1] = 'l';
        f2[fl] = 'l';
        f2[fl + 1] = c;
        f2[fl + 2] = 0;
        n = snprintf(buf, sizeof st->g_buf, f2, (long long)(int64_t)x);
      } else {
        // Beyond 64 bits, and for infinities and NaN, the integer conversion is replaced and its
        // flags and width are dropped.
        n = snprintf(buf, sizeof st->g_buf, "%.0f", x);
      }
    } else {
      n = snprintf(buf, sizeof st->g_buf, fmt, x);
    }
  }
  // A failed or too long result becomes an empty text, not a cut one.
  if (n < 0 || n >= (int)sizeof st->g_buf) n = 0;
  buf[n] = 0;
  *lenp = (size_t)n;
  return buf;
}

// Leaves v assigned but empty, without telling the special-variable handler.
void awk_clrvar(awk_state_t *st, awk_var_t *v) {
  if (owned_text(v)) awk_free(st, v->s);
  v->s = nullptr;
  v->len = 0;
  v->flags = (v->flags & VF_KEEP) | VF_ASSIGNED;
}

void awk_setvar_s(awk_state_t *st, awk_var_t *v, const char *s, size_t len) {
  // VF_FIXED itself is cleared only after put_text, which therefore allocates instead of writing
  // into borrowed text.
  if (v->flags & VF_FIXED) v->s = nullptr;
  put_text(st, v, s, len);
  v->flags = (v->flags & VF_KEEP) | VF_ASSIGNED;
  special(st, v);
}

// VF_USER marks text that may count as a number if it looks like one. The decision waits until
// awk_is_numeric or awk_getvar_i needs it.
void awk_setvar_u(awk_state_t *st, awk_var_t *v, const char *s, size_t len) {
  if (v->flags & VF_FIXED) v->s = nullptr;
  put_text(st, v, s, len);
  v->flags = (v->flags & VF_KEEP) | VF_ASSIGNED | VF_USER;
  special(st, v);
}

// Without VF_CACHED any text left in s is stale, and awk_getvar_s formats d anew.
void awk_setvar_i(awk_state_t *st, awk_var_t *v, double d) {
  if (v->flags & VF_FIXED) v->s = nullptr;  // an owned buffer stays for the next text form
  v->flags = (v->flags & VF_KEEP) | VF_ASSIGNED | VF_NUMBER;
  v->d = d;
  special(st, v);
}

// Borrows s, which must stay valid for as long as v refers to it. The special-variable handler is
// not called.
void awk_setvar_fixed(awk_state_t *st, awk_var_t *v, char *s, size_t len, uint32_t extra) {
  if (owned_text(v)) awk_free(st, v->s);
  v->s = s;
  v->len = (uint32_t)len;
  v->flags = (v->flags & VF_KEEP) | VF_ASSIGNED | VF_FIXED | extra;
}

// Takes over owned, which must come from awk_alloc, end with a NUL at len and differ from v's
// present text, as that is freed first.
void awk_setvar_p(awk_state_t *st, awk_var_t *v, char *owned, size_t len) {
  if (owned_text(v)) awk_free(st, v->s);
  v->s = owned;
  v->len = (uint32_t)len;
  v->flags = (v->flags & VF_KEEP) | VF_ASSIGNED;
  special(st, v);
}

void awk_copyvar(awk_state_t *st, awk_var_t *dst, const awk_var_t *src) {
  if (dst == src) return;
  uint32_t sf = src->flags;
  if (sf & VF_NUMBER) {
    if (dst->flags & VF_FIXED) dst->s = nullptr;
    dst->d = src->d;
    uint32_t f = VF_NUMBER;
    // Without VF_CACHED the source's s may be a leftover of an earlier value, so only the number
    // is copied.
    if ((sf & VF_CACHED) && src->s) {
      put_text(st, dst, src->s, src->len);
      f |= VF_CACHED;
    }
    dst->flags = (dst->flags & VF_KEEP) | VF_ASSIGNED | f;
  } else {
    if (dst->flags & VF_FIXED) dst->s = nullptr;
    if (src->s) {
      put_text(st, dst, src->s, src->len);
    } else {
      if (owned_text(dst)) awk_free(st, dst->s);
      dst->s = nullptr;
      dst->len = 0;
    }
    dst->d = src->d;
    // VF_CACHED and VF_USER travel together with d, so a numeric check already made on src holds
    // for dst too.
    dst->flags = (dst->flags & VF_KEEP) | VF_ASSIGNED | (sf & (VF_CACHED | VF_USER));
    // A copy of an unassigned value stays unassigned and so keeps counting as numeric.
    if (!(sf & VF_ASSIGNED)) dst->flags &= ~VF_ASSIGNED;
  }
  special(st, dst);
}

// Hands src's buffer to dst instead of copying it. Numbers and borrowed text are copied, and src
// then stays as it was.
void awk_movevar(awk_state_t *st, awk_var_t *dst, awk_var_t *src) {
  if (dst == src) return;
  if (!owned_text(src) || (src->flags & VF_NUMBER)) {
    awk_copyvar(st, dst, src);
    return;
  }
  if (owned_text(dst)) awk_free(st, dst->s);
  dst->s = src->s;
  dst->len = src->len;
  dst->d = src->d;
  dst->flags = (dst->flags & VF_KEEP) | VF_ASSIGNED | (src->flags & (VF_CACHED | VF_USER));
  // Only dst may free the buffer from now on.
  src->s = nullptr;
  src->len = 0;
  special(st, dst);
}

// The pointer returned is v's own text or a literal; assigning v may free or overwrite it.
const char *awk_getvar_s(awk_state_t *st, awk_var_t *v) {
  if ((v->flags & (VF_NUMBER | VF_CACHED)) == VF_NUMBER) {
    awk_var_t *cf = st->intvar[CONVFMT];
    // CONVFMT cannot format itself, which would recurse without end, so a number stored there uses
    // "%.6g".
    const char *fmt = (v == cf || cf == nullptr) ? "%.6g" : awk_getvar_s(st, cf);
    size_t len;
    const char *t = awk_fmt_num(st, fmt, v->d, &len);
    // Dropping the flag makes the formatted copy v's own, to be freed like any other.
    if (v->flags & VF_FIXED) {
      v->s = nullptr;
      v->flags &= ~VF_FIXED;
    }
    put_text(st, v, t, len);
    v->flags |= VF_CACHED;
  }
  return v->s ? v->s : "";
}

// Converts text once and keeps the result in d. Text that only starts with a number yields that
// part, so "12abc" gives 12.
double awk_getvar_i(awk_state_t *st, awk_var_t *v) {
  (void)st;
  if (!(v->flags & (VF_NUMBER | VF_CACHED))) {
    v->d = 0;
    if (v->s) {
      const char *end;
      v->d = awk_strtod(v->s, &end);
      if (v->flags & VF_USER) {
        while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r' || *end == '\v' || *end == '\f') end++;
        // Anything but blanks after the number makes this ordinary text: "12 " stays numeric,
        // "12abc" does not.
        if (*end) v->flags &= ~VF_USER;
      }
    }
    v->flags |= VF_CACHED;
  }
  return v->d;
}

// Unassigned values count as numeric. For user text the conversion is called for its side effect,
// which drops VF_USER when the text is not a number.
bool awk_is_numeric(awk_state_t *st, awk_var_t *v) {
  if (v->flags & VF_NUMBER) return true;
  if (!(v->flags & VF_ASSIGNED)) return true;
  if (v->flags & VF_USER) {
    awk_getvar_i(st, v);
    return (v->flags & VF_USER) != 0;
  }
  return false;
}

// The text "0" is false when it came from input and true when it was set by awk_setvar_s, where
// only an empty text is false.
bool awk_istrue(awk_state_t *st, awk_var_t *v) {
  if (awk_is_numeric(st, v)) return awk_getvar_i(st, v) != 0;
  return v->s != nullptr && v->s[0] != 0;
}

// Makes v an array on first use. A VF_CHILD value shares the array of the variable it was passed
// from: the chain is followed to its root, the array is created there if needed, and v then refers
// to it directly. Links in between resolve on their own first use.
awk_hash_t *awk_hash_of(awk_state_t *st, awk_var_t *v) {
  if (v->flags & VF_ARRAY) return v->x.array;
  if (v->flags & VF_CHILD) {
    awk_var_t *p = v->x.parent;
    while (!(p->flags & VF_ARRAY) && (p->flags & VF_CHILD)) p = p->x.parent;
    awk_hash_t *h = awk_hash_of(st, p);
    v->flags = (v->flags & ~VF_CHILD) | VF_ARRAY;
    v->x.array = h;
    return h;
  }
  if (owned_text(v)) awk_free(st, v->s);
  v->s = nullptr;
  v->flags = (v->flags & (VF_SPECIAL | VF_ASSIGNED)) | VF_ARRAY;
  // An array created in a slot of the current arguments is marked, unlike one shared through a
  // parent.
  if (st->fnargs != nullptr && v >= st->fnargs && v < st->fnargs + st->nfnargs) v->flags |= VF_OWNHASH;
  v->x.array = awk_hash_init(st);
  return v->x.array;
}

// ---- regular expressions ----

awk_re_t *awk_re_compile(awk_state_t *st, const char *src, bool dynamic) {
  auto *re = static_cast<awk_re_t *>(awk_zalloc(st, sizeof(awk_re_t)));
  re->src = awk_strndup(st, src, strlen(src));
  if (regcomp(&re->re, src, REG_EXTENDED) != 0) {
    if (!dynamic) {
      bb_xregcomp(&re->re, src, REG_EXTENDED);  // reports "bad regex" and ends the run
    }
    // A dynamic text that is not a valid extended expression gets a second try as a basic one,
    // where for example a single "(" is an ordinary character.
    bb_xregcomp(&re->re, src, 0);
  }
  re->have_re = 1;
  // No special character means the text matches only itself, as with "abc" but not "a.c".
  re->literal = strpbrk(src, "\\^$.[]|()*+?{}") == nullptr;
  re->next = st->re_list;
  st->re_list = re;
  return re;
}

// ---- splitting ----

void awk_split_make(awk_state_t *st, awk_split_t *sp, const char *s, size_t len) {
  // Two or more characters form an expression. A single one is taken literally, so "|" splits at
  // bars, and an empty separator is stored as c = 0.
  if (len >= 2) {
    sp->c = 0;
    sp->re = awk_re_compile(st, s, false);
  } else {
    sp->re = nullptr;
    sp->c = len ? (unsigned char)s[0] : 0;
  }
}

regex_t *awk_re_form(awk_state_t *st, awk_re_t *re);

namespace {

// Collects pieces as NUL-terminated copies in out, with an offset and length pair each in
// st->pieces. "a" and "bc" give the pairs 0,1 and 2,2. The caller must make out large enough.
struct piece_sink {
  awk_state_t *st;
  const char *src;
  char *out;
  unsigned n = 0;
  unsigned used = 0;
  void add(const char *b, const char *e) {
    if (2 * (n + 1) > st->pieces_cap) {
      unsigned cap = st->pieces_cap ? st->pieces_cap * 2 : 128;
      while (cap < 2 * (n + 1)) cap *= 2;
      st->pieces = static_cast<uint32_t *>(awk_realloc(st, st->pieces, cap * sizeof(uint32_t)));
      st->pieces_cap = cap;
    }
    size_t l = (size_t)(e - b);
    memcpy(out + used, b, l);
    out[used + l] = 0;
    st->pieces[2 * n] = used;
    st->pieces[2 * n + 1] = (uint32_t)l;
    used += (unsigned)l + 1;
    n++;
  }
};

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

// Returns the number of pieces; st->pieces is overwritten by the next split. s must be
// NUL-terminated for regexec and must not lie in *buf, which may be freed here.
int awk_split_text(awk_state_t *st, const char *s, size_t len, const awk_split_t *sp, char **buf, unsigned *bufsize) {
  // The worst cases are a piece per byte, each with its NUL, and len separators making len + 1
  // empty pieces.
  size_t need = 2 * len + 2;
  if (*bufsize < need) {
    awk_free(st, *buf);
    unsigned sz = *bufsize ? *bufsize : 256;
    while (sz < need) sz *= 2;
    *buf = static_cast<char *>(awk_alloc(st, sz));
    *bufsize = sz;
  }
  piece_sink ps{st, s, *buf};
  const char *end = s + len;
  // With an empty RS, line feeds separate fields in addition to the given separator.
  bool para = st->rsplitter.re == nullptr && st->rsplitter.c == 0;
  if (sp->re != nullptr) {
    if (len == 0) return 0;
    regex_t *re = awk_re_form(st, sp->re);
    const char *start = s, *q = s;
    int ef = 0;
    regmatch_t m;
    while (*q && regexec(re, q, 1, &m, ef) == 0) {
      // Later searches start inside the text, where "^" must not match again.
      ef = REG_NOTBOL;
      // An empty match separates nothing; the search moves on one character while start stays, so
      // the piece keeps growing.
      if (m.rm_so == m.rm_eo) {
        q += m.rm_so + 1;
        continue;
      }
      if (para) {
        // A line feed before the match cuts first, and the search resumes behind it. "a\nb::c"
        // split at "::" gives a, b and c.
        const char *nl = static_cast<const char *>(memchr(start, '\n', (size_t)(q + m.rm_so - start)));
        if (nl != nullptr) {
          ps.add(start, nl);
          start = q = nl + 1;
          continue;
        }
      }
      ps.add(start, q + m.rm_so);
      start = q = q + m.rm_eo;
    }
    if (para) {
      for (const char *nl; (nl = static_cast<const char *>(memchr(start, '\n', (size_t)(end - start))));) {
        ps.add(start, nl);
        start = nl + 1;
      }
    }
    // What follows the last separator is a piece even when empty: "a::" gives "a" and "".
    ps.add(start, end);
    return (int)ps.n;
  }
  int c = sp->c;
  if (c == 0) {
    for (const char *p = s; p < end; p++) ps.add(p, p + 1);
    return (int)ps.n;
  }
  // Runs of blanks count as one separator, and blanks at either end make no empty pieces.
  if (c == ' ') {
    const char *p = s;
    for (;;) {
      while (p < end && is_blank(*p)) p++;
      if (p >= end) break;
      const char *b = p;
      while (p < end && !is_blank(*p)) p++;
      ps.add(b, p);
    }
    return (int)ps.n;
  }
  if (len == 0) return 0;
  if (!para && !st->icase) {
    const char *b = s;
    for (const char *p; (p = static_cast<const char *>(memchr(b, c, (size_t)(end - b))));) {
      ps.add(b, p);
      b = p + 1;
    }
    ps.add(b, end);
    return (int)ps.n;
  }
  int lc = c, uc = c;
  if (st->icase) {
    lc = tolower(c);
    uc = toupper(c);
  }
  const char *b = s;
  for (const char *p = s; p < end; p++) {
    int ch = (unsigned char)*p;
    if (ch == lc || ch == uc || (para && ch == '\n')) {
      ps.add(b, p);
      b = p + 1;
    }
  }
  ps.add(b, end);
  return (int)ps.n;
}

// ---- fields ----

namespace {

inline awk_var_t *slot(awk_state_t *st, int i) {  // i counts from 0 ($1)
  return &st->fblocks[i / FBLOCK][i % FBLOCK];
}

// Only the table of block pointers is replaced; the blocks stay in place, so pointers from
// awk_field remain valid.
void fields_grow(awk_state_t *st, int want) {
  if (want > 16777215) bb_die_oom();
  unsigned cap = (unsigned)want + 16;
  unsigned nb = (cap + FBLOCK - 1) / FBLOCK;
  if (nb <= st->nblocks) return;
  auto **blocks = static_cast<awk_var_t **>(awk_zalloc(st, nb * sizeof(awk_var_t *)));
  if (st->fblocks) memcpy(blocks, st->fblocks, st->nblocks * sizeof(awk_var_t *));
  awk_free(st, st->fblocks);
  st->fblocks = blocks;
  for (unsigned b = st->nblocks; b < nb; b++) {
    blocks[b] = static_cast<awk_var_t *>(awk_zalloc(st, FBLOCK * sizeof(awk_var_t)));
    for (int i = 0; i < FBLOCK; i++) blocks[b][i].flags = VF_SPECIAL | VF_ASSIGNED | VF_USER;
  }
  st->nblocks = nb;
  st->maxfields = nb * FBLOCK;
}

// Stores NF without special(), which would resize the fields and rebuild $0 again.
void set_nf_raw(awk_state_t *st, int n) {
  awk_var_t *nf = st->intvar[NF];
  if (nf->flags & VF_FIXED) nf->s = nullptr;
  nf->flags = (nf->flags & VF_KEEP) | VF_ASSIGNED | VF_NUMBER;
  nf->d = n;
}

// Finds a field's number from its address, counted from 1, or -1 when v is not a field.
int field_index(awk_state_t *st, const awk_var_t *v) {
  for (unsigned b = 0; b < st->nblocks; b++) {
    const awk_var_t *blk = st->fblocks[b];
    if (v >= blk && v < blk + FBLOCK) return (int)(b * FBLOCK + (unsigned)(v - blk)) + 1;
  }
  return -1;
}

}  // namespace

// Clears the slots from n up to the old count, so fields that reappear later are empty. NF and $0
// are left to the caller, and n must not be negative.
void awk_fields_resize(awk_state_t *st, int n) {
  if ((unsigned)n > st->maxfields) fields_grow(st, n);
  for (int i = n; i < st->nfields; i++) {
    awk_var_t *v = slot(st, i);
    if (owned_text(v)) awk_free(st, v->s);
    v->s = nullptr;
    v->len = 0;
    v->flags = VF_SPECIAL | VF_ASSIGNED | VF_USER;
  }
  st->nfields = n;
}

void awk_split_f0(awk_state_t *st) {
  if (st->fsplit) return;
  st->fsplit = 1;
  awk_var_t *f0 = st->intvar[F0];
  const char *s = awk_getvar_s(st, f0);
  int n = awk_split_text(st, s, f0->s ? f0->len : 0, &st->fsplitter, &st->fstrings, &st->fstrings_size);
  if ((unsigned)n > st->maxfields) fields_grow(st, n);
  int old = st->nfields;
  for (int i = 0; i < n; i++) {
    awk_var_t *v = slot(st, i);
    // A field assigned earlier may own its text, which must go before the slot borrows from
    // st->fstrings.
    if (owned_text(v)) awk_free(st, v->s);
    v->s = st->fstrings + st->pieces[2 * i];
    v->len = st->pieces[2 * i + 1];
    v->flags = VF_SPECIAL | VF_ASSIGNED | VF_USER | VF_FIXED;
  }
  // The larger count makes the resize clear stale slots: going from 5 fields to 3 empties $4 and
  // $5.
  st->nfields = old > n ? old : n;
  awk_fields_resize(st, n);
  set_nf_raw(st, n);
}

// Access past NF yields an empty slot and leaves NF alone; NF grows when that slot is assigned.
awk_var_t *awk_field(awk_state_t *st, int idx) {
  if (idx < 0) syntax_error(st, "Access to negative field");
  if (idx == 0) return st->intvar[F0];
  if (!st->fsplit) awk_split_f0(st);
  if ((unsigned)idx > st->maxfields) fields_grow(st, idx);
  return slot(st, idx - 1);
}

// The first pass turns the fields into text and measures them, the second joins them. The total
// includes one OFS too many, so the length is taken from p.
void awk_rebuild_f0(awk_state_t *st) {
  awk_var_t *ofs = st->intvar[OFS];
  awk_getvar_s(st, ofs);
  size_t olen = ofs->s ? ofs->len : 0;
  size_t total = 0;
  for (int i = 0; i < st->nfields; i++) {
    awk_var_t *v = slot(st, i);
    awk_getvar_s(st, v);
    total += (v->s ? v->len : 0) + olen;
  }
  char *buf = static_cast<char *>(awk_alloc(st, total + 1));
  char *p = buf;
  for (int i = 0; i < st->nfields; i++) {
    if (i) {
      memcpy(p, ofs->s, olen);
      p += olen;
    }
    awk_var_t *v = slot(st, i);
    if (v->s) {
      memcpy(p, v->s, v->len);
      p += v->len;
    }
  }
  *p = 0;
  // $0 is set directly, because special() would clear fsplit and have the fields split again.
  awk_var_t *f0 = st->intvar[F0];
  if (owned_text(f0)) awk_free(st, f0->s);
  f0->s = buf;
  f0->len = (uint32_t)(p - buf);
  f0->flags = (f0->flags & VF_KEEP) | VF_ASSIGNED;
}

void awk_handle_special(awk_state_t *st, awk_var_t *v) {
  awk_var_t **iv = st->intvar;
  if (v == iv[NF]) {
    double d = awk_getvar_i(st, v);
    // The new NF is taken before the split below, which overwrites NF with its own count.
    int n = awk_toint(d);
    if (n < 0) syntax_error(st, "NF set to negative value");
    if (!st->fsplit) awk_split_f0(st);
    awk_fields_resize(st, n);
    // Stores the whole number, so NF = 3.7 reads back as 3.
    set_nf_raw(st, n);
    awk_rebuild_f0(st);
  } else if (v == iv[F0]) {
    st->fsplit = 0;
  } else if (v == iv[FS]) {
    // The current record must still be split with the old separator before it is replaced.
    if (!st->fsplit) awk_split_f0(st);
    const char *s = awk_getvar_s(st, v);
    awk_split_make(st, &st->fsplitter, s, v->s ? v->len : 0);
  } else if (v == iv[RS]) {
    const char *s = awk_getvar_s(st, v);
    awk_split_make(st, &st->rsplitter, s, v->s ? v->len : 0);
  } else if (v == iv[IGNORECASE]) {
    st->icase = awk_istrue(st, v);
  } else {
    int idx = field_index(st, v);
    if (idx < 0) return;
    // Assigning $5 in a record of three fields makes NF 5 with an empty $4. The resize clears
    // nothing when growing, so the new value survives.
    if (idx > st->nfields) {
      awk_fields_resize(st, idx);
      set_nf_raw(st, idx);
    }
    awk_rebuild_f0(st);
  }
}
