// awk's evaluator: expressions into values, statements and rule chains,
// assignments, function calls, getline and print, regular-expression operands.
#include <cmath>
#include <cstring>
#include <strings.h>
#include <sys/resource.h>

#include "applets/editors/awk_int.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/libbb.h"

namespace {

// Runs a parsed awk program by walking its nodes. awk_evaluate returns either a live variable or
// the res it was given, so callers compare the pointer with their temporary and copy a live value
// when later evaluation could change it. awk_exec follows a statement chain through exec_one, and
// the R_ codes carry break, continue, next and return outward to the construct that handles them.
// The state in st ties this together: fnargs and ret belong to the current function call, and
// nextrec ends statement chains even where a code gets lost inside an expression.
enum { R_NORMAL = 0, R_BREAK, R_CONTINUE, R_NEXT, R_RETURN };

inline uint32_t kind(const awk_node_t *n) { return n ? n->info & OPCLSMASK : 0; }

// The pointer belongs to v and holds only until v is changed, so callers that evaluate more in
// between have to copy it.
inline const char *vstr(awk_state_t *st, awk_var_t *v, size_t *len) {
  const char *s = awk_getvar_s(st, v);
  *len = v->s ? v->len : 0;
  return s;
}

// True when evaluating the node cannot change any variable.
bool pure(const awk_node_t *n) {
  if (n == nullptr) return true;
  switch (kind(n)) {
    case OC_CONST:
    case OC_VAR:
    case OC_PARAM:
      return true;
    case OC_ARRAY:
    case OC_PARRAY:
    case OC_FIELD:
      // Reading a field or an element is harmless, but its subscript may not be, as in a[i++].
      return pure(n->r.n);
    case OC_CONCAT:
    case OC_BINARY:
    case OC_COMPARE:
      return pure(n->l.n) && pure(n->r.n);
    default:
      // Any other kind is assumed to change something. A wrong guess in this direction costs a
      // copy or a slower assignment, never a wrong value.
      return false;
  }
}

inline double num(awk_state_t *st, awk_node_t *n) {
  switch (kind(n)) {
    case OC_CONST:
      return awk_getvar_i(st, n->l.v);
    case OC_VAR: {
      awk_var_t *v = n->l.v;
      if (v->flags & VF_NUMBER) return v->d;
      // A variable that is not yet a number goes through awk_evaluate, which splits the record
      // first if it is NF. That path returns the variable and does not touch its result argument,
      // so null will do.
      return awk_getvar_i(st, awk_evaluate(st, n, nullptr));
    }
    default: {
      awk_tmp_t t(st);
      return awk_getvar_i(st, awk_evaluate(st, n, &t));
    }
  }
}

// The variable of a plain operand (a variable, a parameter or a constant),
// or null when the node needs evaluating.
inline awk_var_t *plain(awk_state_t *st, awk_node_t *n) {
  switch (kind(n)) {
    case OC_CONST:
      return n->l.v;
    case OC_VAR: {
      awk_var_t *v = n->l.v;
      // NF is settled by splitting the record, which is put off until something needs it, such as
      // this read.
      if ((v->flags & VF_SPECIAL) && v == st->intvar[NF] && !st->fsplit) awk_split_f0(st);
      return v;
    }
    case OC_PARAM:
      return &st->fnargs[n->l.i];
    default:
      return nullptr;
  }
}

// Gives -1, 0 or 1 for the order, or 2 when a NaN makes the two unordered; 2 fails every test in
// compare_node except "not equal".
int compare(awk_state_t *st, awk_var_t *l, awk_var_t *r);

// The result of a comparison node.
bool compare_node(awk_state_t *st, awk_node_t *op) {
  awk_var_t *l = plain(st, op->l.n), *r = plain(st, op->r.n);
  int c;
  // Two plain operands are read where they are: nothing is evaluated between them, so neither can
  // change and no temporaries are needed.
  if (l != nullptr && r != nullptr) {
    if ((l->flags & r->flags & VF_NUMBER)) {
      double a = l->d, b = r->d;
      c = a < b ? -1 : (a > b ? 1 : (a == b ? 0 : 2));
    } else {
      c = compare(st, l, r);
    }
  } else {
    awk_tmp_t t1(st), t2(st);
    l = awk_evaluate(st, op->l.n, &t1);
    // The left value is copied if the right side may change it: x == (x = 5) must compare the old
    // x with 5.
    if (l != &t1 && !pure(op->r.n)) {
      awk_copyvar(st, &t1, l);
      l = &t1;
    }
    r = awk_evaluate(st, op->r.n, &t2);
    c = compare(st, l, r);
  }
  switch (op->info & 0xFF) {
    case 'e': return c == 0;
    case 'n': return c != 0;
    case 'G': return c == 0 || c == 1;
    case 'L': return c == 0 || c == -1;
    case 'g': return c == 1;
    case 'l': return c == -1;
  }
  return false;
}

// The array variable a node names (a global or a function parameter).
awk_var_t *array_var_of(awk_state_t *st, awk_node_t *n) {
  if (n != nullptr) {
    if (kind(n) == OC_VAR || kind(n) == OC_ARRAY) return n->l.v;
    // A parameter is found through the current call's slots, so the node must be resolved while
    // that call's fnargs is in place.
    if (kind(n) == OC_PARAM || kind(n) == OC_PARRAY) return &st->fnargs[n->l.i];
  }
  syntax_error(st, "Not an array");
}

// An assignment target, resolved in two steps: its subscript or field number
// first, the variable itself after the right side has been evaluated.
struct lref {
  awk_state_t *st;
  awk_node_t *n;
  // The subscript's text, owned here so that it survives whatever the right side does.
  awk_tmp_t key;
  int idx = 0;
  lref(awk_state_t *s, awk_node_t *node) : st(s), n(node), key(s) {
    if (n == nullptr) syntax_error(st, "Too few arguments");
    switch (kind(n)) {
      case OC_ARRAY:
      case OC_PARRAY: {
        awk_var_t *k = awk_evaluate(st, n->r.n, &key);
        if (k != &key) {
          size_t l;
          const char *t = vstr(st, k, &l);
          awk_setvar_s(st, &key, t, l);
        } else {
          // The key is already in our temporary; this makes sure it has text, which get() looks up
          // by.
          awk_getvar_s(st, &key);
        }
        break;
      }
      case OC_FIELD:
        // The field number is settled now, so with i at 2, $i = i++ assigns to $2.
        idx = awk_toint(num(st, n->r.n));
        break;
      default:
        break;
    }
  }
  // To be called once the right side is done. The right side may delete elements or change the
  // record, and a pointer taken earlier could then be stale.
  awk_var_t *get() {
    switch (kind(n)) {
      case OC_VAR:
        return n->l.v;
      case OC_PARAM:
        return &st->fnargs[n->l.i];
      case OC_ARRAY:
      case OC_PARRAY: {
        awk_hash_t *h = awk_hash_of(st, array_var_of(st, n));
        return &awk_hash_find(st, h, key.s ? key.s : "", key.s ? key.len : 0)->v;
      }
      case OC_FIELD:
        return awk_field(st, idx);
      default:
        syntax_error(st, "Unexpected token");
    }
  }
};

double arith(awk_state_t *st, int op, double a, double b) {
  switch (op) {
    case '+':
      return a + b;
    case '-':
      return a - b;
    case '*':
      return a * b;
    case '/':
      if (b == 0) syntax_error(st, "Division by zero");
      return a / b;
    case '%': {
      if (b == 0) syntax_error(st, "Division by zero");
      // The remainder takes the sign of the left operand: for -7 % 3 the quotient is cut to -2,
      // giving -7 + 6 = -1. Quotients that do not fit 64 bits, and NaN, go to fmod, since
      // converting them to an integer would be undefined.
      double q = a / b;
      if (q > -9223372036854775808.0 && q < 9223372036854775808.0) return a - b * (double)(int64_t)q;
      return fmod(a, b);
    }
    case '^':
      return pow(a, b);
  }
  return 0;
}

// Flattens a comma tree from left to right. Nodes beyond max are counted but not stored, so a
// caller can see that its array was too small and collect again into a larger one.
void collect(awk_node_t *n, awk_node_t **out, int *cnt, int max) {
  if (n == nullptr) return;
  if (kind(n) == OC_COMMA) {
    collect(n->l.n, out, cnt, max);
    collect(n->r.n, out, cnt, max);
    return;
  }
  if (*cnt < max) out[*cnt] = n;
  (*cnt)++;
}

int compare(awk_state_t *st, awk_var_t *l, awk_var_t *r) {
  // Both sides must count as numeric for a comparison by value; otherwise text decides. So 10 is
  // above 9 as a number, but "10" sorts before "9" as text.
  if (awk_is_numeric(st, l) && awk_is_numeric(st, r)) {
    double a = awk_getvar_i(st, l), b = awk_getvar_i(st, r);
    return a < b ? -1 : (a > b ? 1 : (a == b ? 0 : 2));
  }
  size_t la, lb;
  const char *a = vstr(st, l, &la);
  const char *b = vstr(st, r, &lb);
  int c = st->icase ? strcasecmp(a, b) : strcmp(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void call_function(awk_state_t *st, awk_node_t *op, awk_var_t *res) {
  awk_func_t *f = op->l.f;
  if (!f->defined) syntax_error(st, "Call to undefined function");
  awk_check_stack(st);
  int n = f->nargs;
  // The slots start zeroed, so parameters without an argument begin as unset local variables.
  auto *slots = static_cast<awk_var_t *>(awk_zalloc(st, (size_t)(n ? n : 1) * sizeof(awk_var_t)));
  awk_node_t *small[8];
  awk_node_t **argv = small;
  int argc = 0;
  collect(op->r.n, small, &argc, 8);
  if (argc > 8) {
    // More than eight arguments did not fit the first time, so the list is collected again into an
    // array of the counted size.
    argv = static_cast<awk_node_t **>(awk_alloc(st, (size_t)argc * sizeof(awk_node_t *)));
    int n2 = 0;
    collect(op->r.n, argv, &n2, argc);
  }
  for (int i = 0; i < argc; i++) {
    awk_tmp_t t(st);
    awk_node_t *an = argv[i];
    awk_var_t *v;
    // A bare name is taken without evaluation, because it may be an array, which has no value of
    // its own.
    if (kind(an) == OC_VAR || kind(an) == OC_PARAM) v = array_var_of(st, an);
    else v = awk_evaluate(st, an, &t);
    // Surplus arguments are still evaluated for their side effects, then dropped.
    if (i >= n) continue;
    awk_var_t *s = &slots[i];
    if (v->flags & VF_ARRAY) {
      // An array is passed by reference: the slot shares the caller's table and does not get
      // VF_OWNHASH, so the cleanup below leaves the table alone.
      s->flags = VF_ARRAY | VF_ASSIGNED;
      s->x.array = v->x.array;
      continue;
    }
    // A bare NF skipped awk_evaluate above, so the split it depends on is made here.
    if (kind(an) == OC_VAR && (v->flags & VF_NUMBER) == 0 && v == st->intvar[NF] && !st->fsplit) awk_split_f0(st);
    awk_copyvar(st, s, v);
    if (kind(an) == OC_VAR || kind(an) == OC_PARAM) {
      // The link back to the caller's variable is set for bare names alone; an expression's
      // temporary is gone after this round.
      s->flags |= VF_CHILD;
      s->x.parent = v;
    }
  }
  awk_var_t *saved_args = st->fnargs;
  int saved_n = st->nfnargs;
  const char *saved_name = st->progname;
  awk_var_t *saved_ret = st->ret;
  // The switch comes after the last argument, because arguments that name parameters refer to the
  // caller's slots. The saved values put the caller back in place, which recursion relies on.
  st->fnargs = slots;
  st->nfnargs = n;
  // res starts unset, and that is the result of a function that ends without returning a value.
  awk_clrvar(st, res);
  res->flags = 0;
  st->ret = res;
  // The returned code can be dropped: return has done its work, and next has also set st->nextrec,
  // which stops the chains further out.
  awk_exec(st, f->body);
  st->ret = saved_ret;
  st->fnargs = saved_args;
  st->nfnargs = saved_n;
  st->progname = saved_name;
  for (int i = 0; i < n; i++) {
    awk_var_t *s = &slots[i];
    if (s->s && !(s->flags & VF_FIXED)) awk_free(st, s->s);
    // Only tables made for this call are released, such as those of local arrays; shared ones
    // belong to the caller.
    if ((s->flags & VF_ARRAY) && (s->flags & VF_OWNHASH)) awk_hash_free(st, s->x.array);
  }
  awk_free(st, slots);
  if (argv != small) awk_free(st, argv);
}

int getline_main(awk_state_t *st, awk_var_t *v) {
  if (!st->input_opened || !st->iF.is_open) {
    if (!awk_next_input_file(st)) return -1;
  }
  for (;;) {
    int r = awk_getrec(st, &st->iF, v);
    // A record or an error goes back at once. An end of file moves on to the next input, and 0 is
    // returned when there is none left.
    if (r != 0) return r;
    if (!awk_next_input_file(st)) return 0;
  }
}

// The text of a subscript or key expression.
const char *key_of(awk_state_t *st, awk_node_t *n, awk_tmp_t *t, size_t *len) {
  // The text may lie in t or in a variable, so t must live as long as the key is used.
  awk_var_t *v = awk_evaluate(st, n, t);
  return vstr(st, v, len);
}

// Compiled dynamic expressions, by text; an evicted entry is released, as
// every use takes its expression right before matching.
awk_re_t *dyn_re(awk_state_t *st, const char *src, size_t len) {
  // The hash of the text picks one slot. Two expressions that fall on the same slot replace each
  // other, which costs a new compilation but no correctness.
  uint32_t h = 0;
  for (size_t i = 0; i < len; i++) h = h * 31 + (unsigned char)src[i];
  awk_re_t *&slot = st->recache.slot[h % AWK_RE_CACHE];
  if (slot == nullptr || strcmp(slot->src, src) != 0) {
    if (slot != nullptr) {
      if (slot->have_re) regfree(&slot->re);
      if (slot->have_ire) regfree(&slot->ire);
      // The entry is reset to an empty but valid state before compiling, since it stays on
      // st->re_list whatever becomes of the new expression.
      slot->have_re = slot->have_ire = 0;
      awk_free(st, slot->src);
      slot->src = awk_strndup(st, "", 0);
    } else {
      slot = static_cast<awk_re_t *>(awk_zalloc(st, sizeof(awk_re_t)));
      slot->next = st->re_list;  // released with the run
      st->re_list = slot;
      slot->src = awk_strndup(st, "", 0);
    }
    if (regcomp(&slot->re, src, REG_EXTENDED) != 0) bb_xregcomp(&slot->re, src, 0);
    slot->have_re = 1;
    // Without special characters a match is a plain substring search, which awk_re_test then does
    // with strstr.
    slot->literal = strpbrk(src, "\\^$.[]|()*+?{}") == nullptr;
    awk_free(st, slot->src);
    slot->src = awk_strndup(st, src, len);
  }
  return slot;
}

regex_t *dynamic_regex(awk_state_t *st, const char *src, size_t len) { return awk_re_form(st, dyn_re(st, src, len)); }

}  // namespace

awk_re_t *awk_dyn_re(awk_state_t *st, const char *src, size_t len) { return dyn_re(st, src, len); }

void awk_check_stack(awk_state_t *st) {
  char here;
  if (st->stack_base == nullptr) return;
  // The address of a local variable shows how deep the stack is, whichever way it grows. Going
  // over the budget ends in an awk error instead of a crash; without a base the check is off.
  size_t used = (size_t)(st->stack_base > &here ? st->stack_base - &here : &here - st->stack_base);
  if (used > st->stack_budget) syntax_error(st, "Recursion too deep");
}

regex_t *awk_re_form(awk_state_t *st, awk_re_t *re) {
  if (!st->icase) return &re->re;
  // The form that ignores case is compiled at its first use and kept beside the normal one, so
  // changing the setting back and forth compiles nothing again.
  if (!re->have_ire) {
    if (regcomp(&re->ire, re->src, REG_EXTENDED | REG_ICASE) != 0) bb_xregcomp(&re->ire, re->src, REG_ICASE);
    re->have_ire = 1;
  }
  return &re->ire;
}

bool awk_re_test(awk_state_t *st, awk_re_t *re, const char *s) {
  // strstr respects case, so the shortcut is left out when case is to be ignored.
  if (re->literal && !st->icase) return strstr(s, re->src) != nullptr;
  return regexec(awk_re_form(st, re), s, 0, nullptr, 0) == 0;
}

// Any operand but a regular expression constant is evaluated, and its text compiled through the
// cache. Use the result before another dynamic expression is fetched, which might take over its
// slot.
regex_t *awk_as_regex(awk_state_t *st, awk_node_t *op, awk_var_t *tmp) {
  if (kind(op) == OC_REGEXP) return awk_re_form(st, op->l.re);
  awk_var_t *v = awk_evaluate(st, op, tmp);
  size_t len;
  const char *s = vstr(st, v, &len);
  return dynamic_regex(st, s, len);
}

awk_var_t *awk_lvalue(awk_state_t *st, awk_node_t *op) {
  // Both steps of lref run back to back here, so this fits where no right side has to be evaluated
  // in between.
  lref r(st, op);
  return r.get();
}

awk_var_t *awk_array_var(awk_state_t *st, awk_node_t *op) { return array_var_of(st, op); }

int awk_collect_args(awk_node_t *list, awk_node_t **args, int max) {
  int n = 0;
  collect(list, args, &n, max);
  return n;
}

namespace {

// Being noinline, this and its neighbours keep their temporaries out of awk_evaluate's stack
// frame, which is repeated at each level of nesting.
__attribute__((noinline)) awk_var_t *ev_concat(awk_state_t *st, awk_node_t *op, awk_var_t *res, uint32_t info) {
  (void)info;
  (void)res;
  awk_tmp_t t1(st), t2(st);
  awk_var_t *l = awk_evaluate(st, op->l.n, &t1);
  size_t ll, lr;
  const char *ls = vstr(st, l, &ll);
  if (l != &t1 && !pure(op->r.n)) {
    awk_setvar_s(st, &t1, ls, ll);
    ls = t1.s;
  }
  awk_var_t *r = awk_evaluate(st, op->r.n, &t2);
  const char *rs = vstr(st, r, &lr);
  const char *sep = "";
  size_t lsep = 0;
  // A comma between subscripts joins them with SUBSEP, so a[1,2] has the key "1" SUBSEP "2".
  if ((info & OPCLSMASK) == OC_COMMA) sep = vstr(st, st->intvar[SUBSEP], &lsep);
  size_t total = ll + lsep + lr;
  // The result is built in a buffer of its own because either operand may still be in use; res
  // holds that buffer afterwards, so it is not freed here.
  char *buf = static_cast<char *>(awk_alloc(st, total + 1));
  memcpy(buf, ls, ll);
  memcpy(buf + ll, sep, lsep);
  memcpy(buf + ll + lsep, rs, lr);
  buf[total] = 0;
  awk_setvar_p(st, res, buf, total);
  return res;
}

__attribute__((noinline)) awk_var_t *ev_match(awk_state_t *st, awk_node_t *op, awk_var_t *res, uint32_t info) {
  (void)info;
  (void)res;
  awk_tmp_t t1(st), t2(st);
  awk_var_t *l = awk_evaluate(st, op->l.n, &t1);
  size_t ll;
  const char *ls = vstr(st, l, &ll);
  if (l != &t1 && kind(op->r.n) != OC_REGEXP && !pure(op->r.n)) {
    awk_setvar_s(st, &t1, ls, ll);
    ls = t1.s;
  }
  int m;
  // A constant on the right is used as an expression; evaluating it would match it against $0
  // instead.
  if (kind(op->r.n) == OC_REGEXP) {
    m = awk_re_test(st, op->r.n->l.re, ls);
  } else {
    size_t rl;
    const char *rs = vstr(st, awk_evaluate(st, op->r.n, &t2), &rl);
    m = awk_re_test(st, dyn_re(st, rs, rl), ls);
  }
  // The operator byte '!' stands for the negated match.
  awk_setvar_i(st, res, (info & 0xFF) == '!' ? !m : m);
  return res;
}

// v = v x for a plain variable: x is appended in place, in a buffer that
// grows geometrically, so building a text piece by piece stays linear.
awk_var_t *append_in_place(awk_state_t *st, awk_var_t *v, awk_node_t *piece) {
  awk_tmp_t t(st);
  size_t pl;
  awk_var_t *pv = awk_evaluate(st, piece, &t);
  if (pv == v) {  // v = v v: the piece is a copy
    awk_copyvar(st, &t, v);
    pv = &t;
  }
  const char *ps = vstr(st, pv, &pl);
  size_t vl;
  const char *vs = vstr(st, v, &vl);
  size_t need = vl + pl + 1;
  if ((v->flags & VF_FIXED) || v->s == nullptr || awk_alloc_size(v->s) < need) {
    // At least doubling leaves room for later pieces: adding 1 character to 100 needs 102 bytes
    // and reserves 216.
    size_t cap = need < 2 * vl + 16 ? 2 * vl + 16 : need;
    char *n = static_cast<char *>(awk_alloc(st, cap));
    // The old text is copied before its buffer is released. Fixed text is not ours to free or to
    // extend, so it just gets replaced by the new buffer.
    memcpy(n, vs, vl);
    if (v->s != nullptr && !(v->flags & VF_FIXED)) awk_free(st, v->s);
    v->s = n;
  }
  memcpy(v->s + vl, ps, pl);
  v->s[vl + pl] = 0;
  v->len = (uint32_t)(vl + pl);
  // Dropping the other flags makes the variable plain text again, so a number known from before
  // the append is not used.
  v->flags = (v->flags & VF_KEEP & ~VF_FIXED) | VF_ASSIGNED;
  return v;
}

__attribute__((noinline)) awk_var_t *ev_move(awk_state_t *st, awk_node_t *op, awk_var_t *res, uint32_t info) {
  (void)info;
  (void)res;
  awk_node_t *rn = op->r.n;
  // Appending in place needs the same variable on both sides, neither special nor an array, and a
  // piece whose evaluation cannot change it. s = s "x" qualifies; s = s f() does not.
  if (kind(op->l.n) == OC_VAR && kind(rn) == OC_CONCAT && kind(rn->l.n) == OC_VAR && rn->l.n->l.v == op->l.n->l.v &&
      !(op->l.n->l.v->flags & (VF_SPECIAL | VF_ARRAY)) && pure(rn->r.n))
    return append_in_place(st, op->l.n->l.v, rn->r.n);
  lref L(st, op->l.n);
  awk_tmp_t t(st);
  awk_var_t *r = awk_evaluate(st, op->r.n, &t);
  if (r == &t) {
    // The target is looked up after the right side has run, and a value in our own temporary is
    // moved there instead of copied.
    awk_var_t *dst = L.get();
    awk_movevar(st, dst, &t);
    return dst;
  }
  if (r->flags & VF_ARRAY) syntax_error(st, "Not an array");
  awk_var_t *dst = L.get();
  if (dst == r) {
    // Assigning a special variable to itself changes no value but must still have its effect, as
    // in NF = NF.
    if (dst->flags & VF_SPECIAL) awk_handle_special(st, dst);
  } else {
    awk_copyvar(st, dst, r);
  }
  return dst;
}

__attribute__((noinline)) awk_var_t *ev_replace(awk_state_t *st, awk_node_t *op, awk_var_t *res, uint32_t info) {
  (void)info;
  (void)res;
  if (kind(op->l.n) == OC_VAR) {
    // The right side goes first and the variable is read afterwards: with x at 1, x += x++ adds
    // the old 1 to the new 2 and gives 3.
    double b = num(st, op->r.n);
    awk_var_t *dst = plain(st, op->l.n);
    double a = (dst->flags & VF_NUMBER) ? dst->d : awk_getvar_i(st, dst);
    awk_setvar_i(st, dst, arith(st, (int)(info & 0xFF), a, b));
    return dst;
  }
  lref L(st, op->l.n);
  double b = num(st, op->r.n);
  awk_var_t *dst = L.get();
  awk_setvar_i(st, dst, arith(st, (int)(info & 0xFF), awk_getvar_i(st, dst), b));
  return dst;
}

__attribute__((noinline)) awk_var_t *ev_getline(awk_state_t *st, awk_node_t *op, awk_var_t *res, uint32_t info) {
  (void)info;
  (void)res;
  int r;
  awk_node_t *target = op->r.n;
  // The record is read into a temporary, so the target keeps its value at the end of the input or
  // on an error.
  awk_tmp_t rec(st);
  if ((info & OPCLSMASK) == OC_PGETLINE || op->l.n != nullptr) {
    awk_tmp_t t(st);
    size_t len;
    awk_var_t *nv = awk_evaluate(st, op->l.n, &t);
    const char *name = vstr(st, nv, &len);
    awk_file_t *f = awk_in_file(st, name, (info & OPCLSMASK) == OC_PGETLINE);
    r = f == nullptr ? -1 : awk_getrec(st, f, &rec);
  } else {
    r = getline_main(st, &rec);
    if (r > 0) {
      // Only records from the main input are counted; reading from a named file or a command
      // leaves NR and FNR alone.
      awk_setvar_i(st, st->intvar[NR], awk_getvar_i(st, st->intvar[NR]) + 1);
      awk_setvar_i(st, st->intvar[FNR], awk_getvar_i(st, st->intvar[FNR]) + 1);
    }
  }
  if (r > 0) {
    // The target is resolved after the read, so a subscript that uses NR sees the new count.
    // Without a target the record becomes $0.
    awk_var_t *dst = target ? awk_lvalue(st, target) : st->intvar[F0];
    awk_setvar_u(st, dst, rec.s ? rec.s : "", rec.s ? rec.len : 0);
  }
  awk_setvar_i(st, res, r);
  return res;
}

__attribute__((noinline)) awk_var_t *ev_sprintf(awk_state_t *st, awk_node_t *op, awk_var_t *res, uint32_t info) {
  (void)info;
  (void)res;
  awk_obuf_t ob(st);
  awk_printf(st, op->l.n, &ob);
  awk_setvar_s(st, res, ob.p, ob.len);
  return res;
}

__attribute__((noinline)) awk_var_t *ev_array(awk_state_t *st, awk_node_t *op, awk_var_t *res, uint32_t info) {
  (void)info;
  (void)res;
  awk_var_t *av = array_var_of(st, op);
  awk_tmp_t t(st);
  size_t len;
  const char *k = key_of(st, op->r.n, &t, &len);
  // The element itself is returned, not a copy in res, so callers must expect it to change or
  // vanish when the array does.
  return &awk_hash_find(st, awk_hash_of(st, av), k, len)->v;
}

__attribute__((noinline)) awk_var_t *ev_in(awk_state_t *st, awk_node_t *op, awk_var_t *res, uint32_t info) {
  (void)info;
  (void)res;
  awk_tmp_t t(st);
  size_t len;
  const char *k = key_of(st, op->l.n, &t, &len);
  awk_var_t *av = array_var_of(st, op->r.n);
  awk_hash_t *h = awk_hash_of(st, av);
  // A search instead of awk_hash_find, as asking whether a key exists must not create it.
  awk_setvar_i(st, res, awk_hash_search(h, k, len) != nullptr);
  return res;
}

__attribute__((noinline)) awk_var_t *ev_unary(awk_state_t *st, awk_node_t *op, awk_var_t *res, uint32_t info) {
  (void)info;
  (void)res;
  int c = (int)(info & 0xFF);
  // Small letters are the prefix forms and return the changed variable; capitals are the postfix
  // forms and return the old value in res. With x at 5, x++ gives 5 and leaves 6.
  if (c == 'p' || c == 'm' || c == 'P' || c == 'M') {
    awk_node_t *target = op->r.n;
    awk_var_t *v = kind(target) == OC_VAR ? plain(st, target) : awk_lvalue(st, target);
    double old = awk_getvar_i(st, v);
    double nv = (c == 'p' || c == 'P') ? old + 1 : old - 1;
    if (c == 'P' || c == 'M') {
      awk_setvar_i(st, v, nv);
      awk_setvar_i(st, res, old);
      return res;
    }
    awk_setvar_i(st, v, nv);
    return v;
  }
  if (c == '!') {
    awk_tmp_t t(st);
    bool v = awk_istrue(st, awk_evaluate(st, op->r.n, &t));
    awk_setvar_i(st, res, !v);
    return res;
  }
  double d = num(st, op->r.n);
  awk_setvar_i(st, res, c == '-' ? -d : d);
  return res;
}

}  // namespace

// Check the returned pointer instead of reading res: variables, constants, fields and elements
// come back as themselves, while computed values are put in res. Callers may pass null for res
// only where the node is known not to use it.
awk_var_t *awk_evaluate(awk_state_t *st, awk_node_t *op, awk_var_t *res) {
  if (op == nullptr) syntax_error(st, "Too few arguments");
  awk_check_stack(st);
  st->lineno = op->line;
  uint32_t info = op->info;
  switch (info & OPCLSMASK) {
    case OC_VAR: {
      awk_var_t *v = op->l.v;
      if ((v->flags & VF_SPECIAL) && v == st->intvar[NF] && !st->fsplit) awk_split_f0(st);
      return v;
    }
    case OC_PARAM:
      return &st->fnargs[op->l.i];
    case OC_CONST:
      return op->l.v;
    case OC_ARRAY:
    case OC_PARRAY:
      return ev_array(st, op, res, info);

    case OC_FIELD:
      return awk_field(st, awk_toint(num(st, op->r.n)));
    case OC_GROUP:
      return awk_evaluate(st, op->r.n, res);
    case OC_REGEXP: {
      // A regular expression standing alone means a match against $0.
      int m = awk_re_test(st, op->l.re, awk_getvar_s(st, st->intvar[F0]));
      awk_setvar_i(st, res, m);
      return res;
    }
    case OC_CONCAT:
    case OC_COMMA:
      return ev_concat(st, op, res, info);

    case OC_BINARY: {
      // Both operands are plain numbers by the time they are combined, so side effects on the
      // right cannot disturb the left.
      double a = num(st, op->l.n);
      double b = num(st, op->r.n);
      awk_setvar_i(st, res, arith(st, (int)(info & 0xFF), a, b));
      return res;
    }
    case OC_COMPARE:
      awk_setvar_i(st, res, compare_node(st, op));
      return res;
    case OC_MATCH:
      return ev_match(st, op, res, info);

    case OC_LAND:
    case OC_LOR: {
      bool v;
      {
        awk_tmp_t t(st);
        v = awk_istrue(st, awk_evaluate(st, op->l.n, &t));
      }
      // The right side runs only if the left leaves the answer open: after true for "and", after
      // false for "or". The result is 0 or 1, not an operand's value.
      if ((info & OPCLSMASK) == OC_LAND ? v : !v) {
        awk_tmp_t t(st);
        v = awk_istrue(st, awk_evaluate(st, op->r.n, &t));
      }
      awk_setvar_i(st, res, v);
      return res;
    }
    case OC_IN:
      return ev_in(st, op, res, info);

    case OC_TERNARY: {
      awk_node_t *colon = op->r.n;
      // Both branches hang under the colon node, and just the chosen one is evaluated.
      if (colon == nullptr || kind(colon) != OC_COLON) syntax_error(st, "Possible syntax error");
      bool c;
      {
        awk_tmp_t t(st);
        c = awk_istrue(st, awk_evaluate(st, op->l.n, &t));
      }
      return awk_evaluate(st, c ? colon->l.n : colon->r.n, res);
    }
    case OC_UNARY:
      return ev_unary(st, op, res, info);

    case OC_MOVE:
      return ev_move(st, op, res, info);

    case OC_REPLACE:
      return ev_replace(st, op, res, info);

    case OC_FUNC:
      call_function(st, op, res);
      return res;
    case OC_BUILTIN:
      awk_builtin(st, op, res);
      return res;
    case OC_FBLTIN:
      awk_fbuiltin(st, op, res);
      return res;
    case OC_GETLINE:
    case OC_PGETLINE:
      return ev_getline(st, op, res, info);

    case OC_SPRINTF:
      return ev_sprintf(st, op, res, info);

    default:
      syntax_error(st, "Possible syntax error");
  }
}

namespace {

void do_print(awk_state_t *st, awk_node_t *n) {
  awk_obuf_t ob(st);
  if (kind(n) == OC_PRINTF) {
    awk_printf(st, n->l.n, &ob);
  } else if (n->l.n == nullptr) {
    size_t len;
    const char *s = vstr(st, st->intvar[F0], &len);
    ob.add(s, len);
  } else {
    // Up to 64 arguments need no allocation; a longer list is counted first and then collected
    // again into an array that fits.
    awk_node_t *args[64];
    awk_node_t **av = args;
    int cnt = awk_collect_args(n->l.n, args, 64);
    awk_node_t **big = nullptr;
    if (cnt > 64) {
      big = static_cast<awk_node_t **>(awk_alloc(st, (size_t)cnt * sizeof(awk_node_t *)));
      awk_collect_args(n->l.n, big, cnt);
      av = big;
    }
    for (int i = 0; i < cnt; i++) {
      if (i) {
        size_t l;
        const char *s = vstr(st, st->intvar[OFS], &l);
        ob.add(s, l);
      }
      awk_tmp_t t(st);
      awk_var_t *v = awk_evaluate(st, av[i], &t);
      size_t l;
      // Numbers are printed through OFMT, while texts go out as they are.
      if (v->flags & VF_NUMBER) {
        const char *s = awk_fmt_num(st, awk_getvar_s(st, st->intvar[OFMT]), v->d, &l);
        ob.add(s, l);
      } else {
        const char *s = vstr(st, v, &l);
        ob.add(s, l);
      }
    }
    awk_free(st, big);
  }
  if (kind(n) == OC_PRINT) {
    size_t l;
    const char *s = vstr(st, st->intvar[ORS], &l);
    ob.add(s, l);
  }
  // The output is complete before its target is looked up, so it is written in one piece. A null
  // target stands for a print without redirection.
  awk_file_t *target = nullptr;
  if (n->r.n != nullptr) {
    awk_tmp_t t(st);
    size_t l;
    const char *name = vstr(st, awk_evaluate(st, n->r.n, &t), &l);
    target = awk_out_target(st, (int)(n->info & 0xFF), name);
  }
  awk_output(st, ob.p, ob.len, target);
}

void do_delete(awk_state_t *st, awk_node_t *e) {
  uint32_t k = kind(e);
  if (k == OC_ARRAY || k == OC_PARRAY) {
    awk_var_t *av = array_var_of(st, e);
    awk_tmp_t t(st);
    size_t len;
    const char *key = key_of(st, e->r.n, &t, &len);
    awk_hash_remove(st, awk_hash_of(st, av), key, len);
  } else if (k == OC_VAR || k == OC_PARAM) {
    // Without a subscript the whole array is emptied; the variable stays an array.
    awk_hash_clear(st, awk_hash_of(st, array_var_of(st, e)));
  } else {
    syntax_error(st, "Not an array");
  }
}

int do_forin(awk_state_t *st, awk_node_t *n) {
  awk_hash_t *h = awk_hash_of(st, array_var_of(st, n->alt));
  unsigned cnt = h->nel;
  if (cnt == 0 || h->items == nullptr) return R_NORMAL;
  // snapshot of the keys: in bucket order, each chain from its head
  auto *offs = static_cast<uint32_t *>(awk_alloc(st, (size_t)cnt * 2 * sizeof(uint32_t)));
  // The keys are packed with their terminators, so nbytes must cover both: "a" and "bc" take 5
  // bytes, with the offset and length pairs 0,1 and 2,2. Working from this copy, the body may add
  // or delete elements without upsetting the loop.
  char *text = static_cast<char *>(awk_alloc(st, h->nbytes + 1));
  unsigned k = 0, used = 0;
  for (unsigned b = 0; b < h->csize; b++)
    for (awk_hitem_t *hi = h->items[b]; hi && k < cnt; hi = hi->next) {
      memcpy(text + used, hi->name, hi->nlen + 1);
      offs[2 * k] = used;
      offs[2 * k + 1] = hi->nlen;
      used += hi->nlen + 1;
      k++;
    }
  struct release {
    awk_state_t *st;
    void *a, *b;
    // Frees both buffers on whichever return ends the loop.
    ~release() {
      awk_free(st, a);
      awk_free(st, b);
    }
  } rel{st, offs, text};
  for (unsigned i = 0; i < k; i++) {
    // The loop variable is resolved anew in each round, since the body may have changed its
    // subscript or removed the element.
    awk_var_t *v = awk_lvalue(st, n->l.n);
    awk_setvar_s(st, v, text + offs[2 * i], offs[2 * i + 1]);
    int r = awk_exec(st, n->r.n);
    if (r == R_BREAK) break;
    if (r == R_CONTINUE) continue;
    if (r != R_NORMAL) return r;
  }
  return R_NORMAL;
}

inline bool cond_true(awk_state_t *st, awk_node_t *c) {
  // A missing condition counts as true, as in for (;;).
  if (c == nullptr) return true;
  if (kind(c) == OC_COMPARE) return compare_node(st, c);
  if (kind(c) == OC_REGEXP) return awk_re_test(st, c->l.re, awk_getvar_s(st, st->intvar[F0]));
  awk_tmp_t t(st);
  return awk_istrue(st, awk_evaluate(st, c, &t));
}

int exec_one(awk_state_t *st, awk_node_t *n) {
  awk_check_stack(st);
  st->lineno = n->line;
  switch (kind(n)) {
    case OC_EXEC: {
      awk_tmp_t t(st);
      awk_evaluate(st, n->l.n, &t);
      return R_NORMAL;
    }
    case OC_BLOCK:
      return awk_exec(st, n->l.n);
    case OC_NEWSOURCE:
      st->progname = n->l.name;
      return R_NORMAL;
    case OC_PRINT:
    case OC_PRINTF:
      do_print(st, n);
      return R_NORMAL;
    case OC_IF:
      if (cond_true(st, n->l.n)) return n->r.n ? exec_one(st, n->r.n) : R_NORMAL;
      return n->alt ? exec_one(st, n->alt) : R_NORMAL;
    case OC_WHILE:
      while (cond_true(st, n->l.n)) {
        int r = n->r.n ? exec_one(st, n->r.n) : R_NORMAL;
        if (r == R_BREAK) break;
        if (r == R_CONTINUE) continue;
        if (r != R_NORMAL) return r;
      }
      return R_NORMAL;
    case OC_DO:
      do {
        int r = n->r.n ? exec_one(st, n->r.n) : R_NORMAL;
        if (r == R_BREAK) break;
        if (r == R_CONTINUE) continue;
        if (r != R_NORMAL) return r;
      } while (cond_true(st, n->l.n));
      return R_NORMAL;
    case OC_FOR:
      for (; cond_true(st, n->l.n);) {
        int r = n->r.n ? exec_one(st, n->r.n) : R_NORMAL;
        if (r == R_BREAK) break;
        // After continue the step expression still has to run, so this case does not skip ahead as
        // it does in the while loop.
        if (r != R_NORMAL && r != R_CONTINUE) return r;
        if (n->alt) {
          awk_tmp_t t(st);
          awk_evaluate(st, n->alt, &t);
        }
      }
      return R_NORMAL;
    case OC_FORIN:
      return do_forin(st, n);
    case OC_DELETE:
      do_delete(st, n->l.n);
      return R_NORMAL;
    case OC_NEXT:
      // The flag is needed besides the code: when next is run by a function called in an
      // expression, the code stops at the call but the flag still ends the outer chains.
      st->nextrec = 1;
      return R_NEXT;
    case OC_NEXTFILE:
      st->nextrec = 1;
      st->nextfile = 1;
      return R_NEXT;
    case OC_EXIT:
      // The low 8 bits are kept, so exit 256 ends with 0. Without an expression the code set
      // earlier stands. awk_exit must not return, or control would run on into the return case.
      if (n->l.n) st->exitcode = (uint8_t)(awk_toll(num(st, n->l.n)) & 0xFF);
      awk_exit(st);
    case OC_RETURN:
      if (n->l.n && st->ret) {
        awk_tmp_t t(st);
        awk_var_t *v = awk_evaluate(st, n->l.n, &t);
        // A temporary can hand over its contents, while a live variable has to be copied to keep
        // its own value.
        if (v == &t) awk_movevar(st, st->ret, &t);
        else awk_copyvar(st, st->ret, v);
      }
      return R_RETURN;
    case OC_BREAK:
      return R_BREAK;
    case OC_CONTINUE:
      return R_CONTINUE;
    case OC_TEST: {
      bool sel;
      if (n->l.n == nullptr) {
        sel = true;
      } else if (n->alt == nullptr) {
        sel = cond_true(st, n->l.n);
      } else {
        sel = true;
        // A range remembers in its node that it is open, from one record to the next. The end is
        // also tested on the record that opened it, so a range can cover a single record; /a/,/b/
        // on the lines a, x, b, y selects the first three.
        if (!(n->flags & NF_IN_RANGE)) {
          sel = cond_true(st, n->l.n);
          if (sel) n->flags |= NF_IN_RANGE;
        }
        if (sel && cond_true(st, n->alt)) n->flags &= ~NF_IN_RANGE;
      }
      if (!sel) return R_NORMAL;
      if (n->r.n == nullptr) {
        // A pattern without an action prints $0, through a temporary print node that has no
        // arguments and no redirection.
        awk_node_t pr{};
        pr.info = OC_PRINT;
        pr.line = n->line;
        do_print(st, &pr);
        return R_NORMAL;
      }
      return exec_one(st, n->r.n);
    }
    default:
      syntax_error(st, "Possible syntax error");
  }
}

}  // namespace

int awk_exec(awk_state_t *st, awk_node_t *chain) {
  for (awk_node_t *n = chain; n != nullptr; n = n->a) {
    // Checked before each statement, because the previous one may have set the flag deep inside a
    // function call and still reported a normal end; the last return covers the same case for the
    // final statement.
    if (st->nextrec) return R_NEXT;
    int r = exec_one(st, n);
    if (r != R_NORMAL) return r;
  }
  return st->nextrec ? R_NEXT : R_NORMAL;
}
