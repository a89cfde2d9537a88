// awk's built-in functions: text functions, substitution, the maths and bit
// functions, time functions, and the one-argument kind (length, close ...).
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "applets/editors/awk_int.h"
#include "applets/libbb/libbb.h"

namespace {

// Computes awk's built-in functions, picking one by the low byte of the node's info and leaving
// its value in res. awk_builtin takes a comma list: it collects up to four argument nodes, checks
// the minimum count and first serves the functions that need the nodes themselves, such as split
// and sub; the others get their arguments evaluated in order into private temporaries.
// awk_fbuiltin takes at most one argument. An evaluated operand may be a live variable, so text
// that must outlast further evaluation or a write to its home is copied first.
inline uint32_t kind(const awk_node_t *n) { return n ? n->info & OPCLSMASK : 0; }

// The text is fetched before the length is read, because fetching it may be what gives a number
// its text. A variable still without text counts as length 0, whatever its len says.
inline const char *vstr(awk_state_t *st, awk_var_t *v, size_t *len) {
  const char *s = awk_getvar_s(st, v);
  *len = v->s ? v->len : 0;
  return s;
}

// Minimum argument counts of the general kind, by function number.
int min_args(int fn) {
  switch (fn) {
    case B_COMPL: case B_MKTIME: case B_TOLOWER: case B_TOUPPER: case B_SPRINTF:
      return 1;
    case B_GENSUB:
      return 3;
    case B_STRFTIME:
      return 0;
    default:
      return 2;
  }
}

// Going through 64 bits keeps the low 32 bits of the number: -1 becomes 4294967295 and 4294967297
// becomes 1.
inline uint32_t to_u32(double d) { return (uint32_t)(uint64_t)awk_toll(d); }

// Appends the replacement for one match: "&" the match, "\digit" a
// sub-match (gensub only), "\&" and "\\" themselves, "\c" the character c.
void add_replacement(awk_obuf_t &ob, const char *repl, const char *text, const regmatch_t *m, bool subs) {
  for (const char *p = repl; *p; p++) {
    if (*p == '&') {
      ob.add(text + m[0].rm_so, (size_t)(m[0].rm_eo - m[0].rm_so));
    } else if (*p == '\\') {
      char c = p[1];
      // A backslash that ends the text stands for itself. The loop must stop here, since stepping
      // over the missing character would pass the terminator.
      if (c == 0) {
        ob.addc('\\');
        break;
      }
      p++;
      if (subs && c >= '0' && c <= '9') {
        int k = c - '0';
        // A group that took no part in the match has rm_so -1 and adds nothing; "\0" is the whole
        // match.
        if (m[k].rm_so >= 0) ob.add(text + m[k].rm_so, (size_t)(m[k].rm_eo - m[k].rm_so));
      } else {
        ob.addc(c);
      }
    } else {
      ob.addc(*p);
    }
  }
}

// sub (nm 1), gsub (nm 0) and gensub (nm the wanted match, 0 every one):
// the new text into ob, the number of replacements returned.
int substitute(regex_t *re, const char *text, size_t len, const char *repl, int nm, bool gensub,
               awk_obuf_t &ob) {
  regmatch_t m[10];
  const char *p = text, *end = text + len;
  int count = 0, replaced = 0;
  int ef = 0;
  const char *last_end = nullptr;  // end of the last non-empty match
  while (p <= end && regexec(re, p, 10, m, ef) == 0) {
    ef = REG_NOTBOL;
    const char *ms = p + m[0].rm_so, *me = p + m[0].rm_eo;
    if (ms == me && ms == last_end) {  // no empty match right after a match
      if (ms >= end) break;
      ob.add(p, (size_t)(ms - p) + 1);
      p = ms + 1;
      continue;
    }
    count++;
    ob.add(p, (size_t)(ms - p));
    if (nm == 0 || count == nm) {
      regmatch_t rel[10];
      for (int i = 0; i < 10; i++) {
        // regexec counts from p, but add_replacement counts from the start of the text, so the
        // offsets are shifted; unused groups keep -1.
        rel[i].rm_so = m[i].rm_so >= 0 ? m[i].rm_so + (p - text) : -1;
        rel[i].rm_eo = m[i].rm_eo >= 0 ? m[i].rm_eo + (p - text) : -1;
      }
      add_replacement(ob, repl, text, rel, gensub);
      replaced++;
    } else {
      ob.add(ms, (size_t)(me - ms));
    }
    if (ms == me) {
      if (ms >= end) {
        // The text before this match is already in ob while p still points at its start. Moving p
        // past the end keeps the tail copy below from adding it twice, as with /$/ on "abc".
        p = end + 1;
        break;
      }
      // An empty match uses up no text, so one character is copied by hand; otherwise the search
      // would stay at the same place for ever.
      ob.addc(*ms);
      p = ms + 1;
    } else {
      p = me;
      last_end = me;
    }
    // With nm 2, the first match was copied unchanged, the second replaced, and the rest goes out
    // through the tail copy.
    if (nm != 0 && count >= nm) break;
  }
  if (p <= end) ob.add(p, (size_t)(end - p));
  return replaced;
}

void do_split(awk_state_t *st, awk_node_t **args, int n, awk_var_t *res) {
  awk_tmp_t t(st);
  size_t len;
  awk_var_t *sv = awk_evaluate(st, args[0], &t);
  const char *s = vstr(st, sv, &len);
  awk_tmp_t copy(st);
  if (sv != &t) {  // the array may be the text's own home
    awk_setvar_s(st, &copy, s, len);
    s = copy.s ? copy.s : "";
  }
  awk_var_t *av = awk_array_var(st, args[1]);
  awk_split_t sp{};
  const awk_split_t *use = &st->fsplitter;
  if (n > 2) {
    // A regular expression constant is taken from its node; evaluating it would match it against
    // $0 and give 0 or 1 as the separator.
    if (kind(args[2]) == OC_REGEXP) {
      sp.re = args[2]->l.re;
      use = &sp;
    } else {
      awk_tmp_t t2(st);
      size_t l2;
      const char *sep = vstr(st, awk_evaluate(st, args[2], &t2), &l2);
      // Two or more characters are a regular expression, one is kept as a plain character code,
      // and an empty separator gives code 0.
      if (l2 >= 2) sp.re = awk_dyn_re(st, sep, l2);
      else sp.c = l2 ? (unsigned char)sep[0] : 0;
      use = &sp;
    }
  }
  // The pieces land in st->sbuf, with an offset and a length for each in st->pieces. Clearing the
  // array comes after this, once the text is no longer needed.
  int cnt = awk_split_text(st, s, len, use, &st->sbuf, &st->sbuf_size);
  awk_hash_t *h = awk_hash_of(st, av);
  awk_hash_clear(st, h);
  char key[16];
  for (int i = 0; i < cnt; i++) {
    int kl = snprintf(key, sizeof key, "%d", i + 1);
    awk_var_t *e = &awk_hash_find(st, h, key, (size_t)kl)->v;
    awk_setvar_u(st, e, st->sbuf + st->pieces[2 * i], st->pieces[2 * i + 1]);
  }
  awk_setvar_i(st, res, cnt);
}

}  // namespace

void awk_builtin(awk_state_t *st, awk_node_t *op, awk_var_t *res) {
  int fn = (int)(op->info & 0xFF);
  awk_node_t *args[4] = {};
  int n = awk_collect_args(op->l.n, args, 4);
  // The returned count includes arguments beyond the four stored, so it is cut back to what args
  // holds.
  if (n > 4) n = 4;
  if (n < min_args(fn)) syntax_error(st, "Too few arguments");
  switch (fn) {
    case B_SPLIT:
      do_split(st, args, n, res);
      return;
    case B_SPRINTF: {
      awk_obuf_t ob(st);
      // Formatting works from the whole argument list, so the limit of four does not apply here.
      awk_printf(st, op->l.n, &ob);
      awk_setvar_s(st, res, ob.p, ob.len);
      return;
    }
    case B_SUB:
    case B_GSUB:
    case B_GENSUB: {
      awk_tmp_t tr(st), trep(st), thow(st), ttext(st);
      regex_t *re;
      size_t rl;
      const char *repl = vstr(st, awk_evaluate(st, args[1], &trep), &rl);
      // The replacement is kept as a copy, because evaluating the target or the expression below
      // can change the variable it came from.
      if (repl != trep.s) {
        awk_setvar_s(st, &trep, repl, rl);
        repl = trep.s ? trep.s : "";
      }
      int nm = fn == B_SUB ? 1 : 0;
      awk_node_t *target = fn == B_GENSUB ? (n > 3 ? args[3] : nullptr) : (n > 2 ? args[2] : nullptr);
      if (fn == B_GENSUB) {
        awk_var_t *hv = awk_evaluate(st, args[2], &thow);
        nm = awk_toint(awk_getvar_i(st, hv));
        // For gensub, 0 means every match. A negative number ends up there, and so does a text
        // such as "g", whose numeric value is 0.
        if (nm < 0) nm = 0;
      }
      awk_var_t *tv;
      const char *text;
      size_t tl;
      if (fn == B_GENSUB) {
        tv = target ? awk_evaluate(st, target, &ttext) : st->intvar[F0];
      } else if (target == nullptr) {
        tv = st->intvar[F0];
      } else {
        uint32_t k = kind(target);
        // These kinds name a place that can be assigned to, so tv is the variable itself and the
        // new text stored below reaches it.
        bool lv = k == OC_VAR || k == OC_PARAM || k == OC_ARRAY || k == OC_PARRAY || k == OC_FIELD;
        tv = lv ? awk_lvalue(st, target) : awk_evaluate(st, target, &ttext);
      }
      text = vstr(st, tv, &tl);
      awk_tmp_t tcopy(st);
      awk_setvar_s(st, &tcopy, text, tl);
      text = tcopy.s ? tcopy.s : "";
      // The expression is fetched after the other operands, right before matching: a dynamic one
      // lives in a cache slot that another evaluation could reuse.
      re = awk_as_regex(st, args[0], &tr);
      awk_obuf_t ob(st);
      int cnt = substitute(re, text, tl, repl, nm, fn == B_GENSUB, ob);
      // gensub returns the new text and leaves its target alone; sub and gsub store the text in
      // the target and return the count.
      if (fn == B_GENSUB) {
        awk_setvar_s(st, res, ob.p, ob.len);
        return;
      }
      awk_setvar_s(st, tv, ob.p, ob.len);
      awk_setvar_i(st, res, cnt);
      return;
    }
    case B_MATCH: {
      awk_tmp_t t(st), tr(st);
      size_t l;
      awk_var_t *v = awk_evaluate(st, args[0], &t);
      const char *s = vstr(st, v, &l);
      if (v != &t) {
        awk_setvar_s(st, &t, s, l);
        s = t.s ? t.s : "";
      }
      regex_t *re = awk_as_regex(st, args[1], &tr);
      regmatch_t m;
      // These values stand when nothing matches. Otherwise the start counts from 1: /o+/ in
      // "foobar" is found at offsets 1 to 3, giving RSTART 2 and RLENGTH 2.
      int start = 0, rlen = -1;
      if (regexec(re, s, 1, &m, 0) == 0) {
        start = (int)m.rm_so + 1;
        rlen = (int)(m.rm_eo - m.rm_so);
      }
      awk_setvar_i(st, &awk_hash_find(st, st->vhash, "RSTART", 6)->v, start);
      awk_setvar_i(st, &awk_hash_find(st, st->vhash, "RLENGTH", 7)->v, rlen);
      awk_setvar_i(st, res, start);
      return;
    }
    default:
      break;
  }
  // the rest take values: evaluate every argument in order
  awk_tmp_t t[4] = {awk_tmp_t(st), awk_tmp_t(st), awk_tmp_t(st), awk_tmp_t(st)};
  awk_var_t *av[4] = {};
  for (int i = 0; i < n; i++) {
    av[i] = awk_evaluate(st, args[i], &t[i]);
    // Each argument gets its own copy, so a later one with side effects cannot alter an earlier
    // one. Entries from n on stay null, so optional arguments must be checked against n before
    // use.
    if (av[i] != &t[i]) {
      awk_copyvar(st, &t[i], av[i]);
      av[i] = &t[i];
    }
  }
  auto D = [&](int i) { return awk_getvar_i(st, av[i]); };
  switch (fn) {
    case B_AND:
      awk_setvar_i(st, res, to_u32(D(0)) & to_u32(D(1)));
      return;
    case B_OR:
      awk_setvar_i(st, res, to_u32(D(0)) | to_u32(D(1)));
      return;
    case B_XOR:
      awk_setvar_i(st, res, to_u32(D(0)) ^ to_u32(D(1)));
      return;
    case B_COMPL:
      awk_setvar_i(st, res, (uint32_t)~to_u32(D(0)));
      return;
    case B_LSHIFT:
      // The shift count is taken modulo 32, as C++ leaves larger shifts of a 32-bit value
      // undefined: lshift(1, 33) gives 2.
      awk_setvar_i(st, res, (uint32_t)(to_u32(D(0)) << (to_u32(D(1)) % 32)));
      return;
    case B_RSHIFT:
      awk_setvar_i(st, res, to_u32(D(0)) >> (to_u32(D(1)) % 32));
      return;
    case B_ATAN2:
      awk_setvar_i(st, res, atan2(D(0), D(1)));
      return;
    case B_INDEX: {
      size_t l1, l2;
      const char *a = vstr(st, av[0], &l1);
      const char *b = vstr(st, av[1], &l2);
      int pos = 0;
      // An empty or overlong search text gives 0. Positions count from 1, so "lo" in "hello" is at
      // 4.
      if (l2 > 0 && l2 <= l1) {
        for (size_t i = 0; i + l2 <= l1; i++)
          if (st->icase ? strncasecmp(a + i, b, l2) == 0 : memcmp(a + i, b, l2) == 0) {
            pos = (int)i + 1;
            break;
          }
      }
      awk_setvar_i(st, res, pos);
      return;
    }
    case B_SUBSTR: {
      size_t l;
      const char *s = vstr(st, av[0], &l);
      double m = trunc(D(1) - 1);
      // A start before the text, or one that is not a number, becomes offset 0, and one past the
      // end gives an empty result. For substr("hello", 2, 3) the offset is 1, the 4 characters
      // left are cut to 3, and the result is "ell".
      if (m < 0 || !(m == m)) m = 0;
      if (m > (double)l) m = (double)l;
      size_t start = (size_t)m;
      size_t cnt = l - start;
      if (n > 2) {
        int c = awk_toint(D(2));
        if (c < 0) c = 0;
        if ((size_t)c < cnt) cnt = (size_t)c;
      }
      awk_setvar_s(st, res, s + start, cnt);
      return;
    }
    case B_TOLOWER:
    case B_TOUPPER: {
      size_t l;
      const char *s = vstr(st, av[0], &l);
      // The text is copied into res first and then changed there, so the argument keeps its case.
      // Bytes outside the ASCII letters stay as they are.
      awk_setvar_s(st, res, s, l);
      for (size_t i = 0; i < l; i++) {
        unsigned char c = (unsigned char)res->s[i];
        if (fn == B_TOLOWER && c >= 'A' && c <= 'Z') res->s[i] = (char)(c + 32);
        if (fn == B_TOUPPER && c >= 'a' && c <= 'z') res->s[i] = (char)(c - 32);
      }
      return;
    }
    case B_STRFTIME: {
      const char *fmt = n > 0 ? awk_getvar_s(st, av[0]) : "%a %b %d %H:%M:%S %Z %Y";
      time_t tt = n > 1 ? (time_t)awk_toll(D(1)) : time(nullptr);
      struct tm tmv;
      size_t l = 0;
      if (localtime_r(&tt, &tmv) != nullptr) l = strftime(st->g_buf, sizeof st->g_buf, fmt, &tmv);
      // l is 0 when the time cannot be broken down or the text does not fit; the buffer may then
      // hold anything, so it is ended by hand.
      st->g_buf[l] = 0;
      awk_setvar_s(st, res, st->g_buf, l);
      return;
    }
    case B_MKTIME: {
      struct tm tmv {};
      unsigned y, mo, d, h, mi, se;
      int dst = -1;
      const char *s = awk_getvar_s(st, av[0]);
      int got = sscanf(s, "%u %u %u %u %u %u %d", &y, &mo, &d, &h, &mi, &se, &dst);
      double r = -1;
      // Six numbers are required. The upper bounds keep the conversions to int in range, while
      // moderate excess is left for mktime to carry over: month 13 becomes January of the next
      // year. Input that fails gives -1.
      if (got >= 6 && mo != 0 && y >= 1900 && y < 100000 && mo < 10000 && d < 100000 && h < 100000 && mi < 100000 &&
          se < 10000000) {
        tmv.tm_year = (int)y - 1900;
        tmv.tm_mon = (int)mo - 1;
        tmv.tm_mday = (int)d;
        tmv.tm_hour = (int)h;
        tmv.tm_min = (int)mi;
        tmv.tm_sec = (int)se;
        tmv.tm_isdst = got >= 7 ? dst : -1;
        r = (double)mktime(&tmv);
      }
      awk_setvar_i(st, res, r);
      return;
    }
    default:
      syntax_error(st, "Possible syntax error");
  }
}

void awk_fbuiltin(awk_state_t *st, awk_node_t *op, awk_var_t *res) {
  int fn = (int)(op->info & 0xFF);
  awk_node_t *arg = op->l.n;
  if (arg != nullptr && (kind(arg) == OC_COMMA || fn == B_RAND || fn == B_SYSTIME))
    syntax_error(st, "Too many arguments");
  // length looks at its argument before evaluation, since a bare name may be an array, whose
  // length is its element count. Without an argument it measures $0.
  if (fn == B_LENGTH) {
    if (arg == nullptr) {
      size_t l;
      vstr(st, st->intvar[F0], &l);
      awk_setvar_i(st, res, (double)l);
      return;
    }
    uint32_t k = kind(arg);
    if (k == OC_VAR || k == OC_PARAM) {
      awk_var_t *v = awk_array_var(st, arg);
      if (v->flags & VF_ARRAY) {
        awk_setvar_i(st, res, v->x.array->nel);
        return;
      }
    }
  }
  awk_tmp_t t(st);
  awk_var_t *v = nullptr;
  if (arg != nullptr) v = awk_evaluate(st, arg, &t);
  auto D = [&]() { return v ? awk_getvar_i(st, v) : 0.0; };
  switch (fn) {
    case B_LENGTH: {
      size_t l;
      vstr(st, v, &l);
      awk_setvar_i(st, res, (double)l);
      return;
    }
    case B_INT:
      awk_setvar_i(st, res, trunc(D()));
      return;
    case B_COS:
      awk_setvar_i(st, res, cos(D()));
      return;
    case B_EXP:
      awk_setvar_i(st, res, exp(D()));
      return;
    case B_LOG:
      awk_setvar_i(st, res, log(D()));
      return;
    case B_SIN:
      awk_setvar_i(st, res, sin(D()));
      return;
    case B_SQRT:
      awk_setvar_i(st, res, sqrt(D()));
      return;
    case B_RAND: {
      uint64_t r1 = (uint64_t)rand(), r2 = (uint64_t)rand(), r3 = (uint64_t)rand();
      // Where rand gives 31 bits, r3 fills bits 32 to 62 and the other two mix into the low half,
      // so scaling by 2 to the power of -63 gives a value between 0 and 1.
      uint64_t u = (r3 << 32) | (uint32_t)(((uint32_t)(r1 << 16)) ^ (uint32_t)r2);
      awk_setvar_i(st, res, (double)u * ldexp(1.0, -63));
      return;
    }
    case B_SRAND: {
      // srand returns the seed it replaces; without an argument the new seed is the current time.
      unsigned prev = st->rand_seed;
      st->rand_seed = v ? (unsigned)awk_toint(D()) : (unsigned)time(nullptr);
      srand(st->rand_seed);
      awk_setvar_i(st, res, (int)prev);
      return;
    }
    case B_SYSTIME:
      awk_setvar_i(st, res, (double)time(nullptr));
      return;
    case B_SYSTEM: {
      // Pending output is written first, so that it appears ahead of what the command prints.
      awk_flush_all(st);
      const char *cmd = v ? awk_getvar_s(st, v) : "";
      awk_setvar_i(st, res, *cmd ? awk_system(st, cmd) : 0);
      return;
    }
    case B_FFLUSH: {
      // No argument is passed on as null, which keeps it distinct from an empty name.
      awk_setvar_i(st, res, awk_fflush_name(st, v ? awk_getvar_s(st, v) : nullptr));
      return;
    }
    case B_CLOSE: {
      const char *name = v ? awk_getvar_s(st, v) : "";
      awk_setvar_i(st, res, awk_close_name(st, name));
      return;
    }
    default:
      syntax_error(st, "Possible syntax error");
  }
}
