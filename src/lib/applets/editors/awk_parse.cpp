// awk's parser: precedence climbing for expressions, statements, rules and
// function definitions, appended to the BEGIN, main and END chains.
#include <cstring>

#include "applets/editors/awk_int.h"
#include "applets/libbb/libbb.h"
#include "applets/libbb/bb_str.h"
#include "libpal/basic/verror.h"

namespace {

// Turns awk program text into linked nodes, pulling tokens with awk_next_token under a mask of the
// classes allowed next. awk_parse_program sorts top-level items into the BEGIN, main and END
// chains or the function table, parse_block and parse_stmt build statements, and parse_expr builds
// operand trees. A routine that reads a token belonging to its caller sets rollback, so the next
// read returns it again. The link a has two uses: inside an expression it points to the parent, in
// a statement or rule chain to the next node.
constexpr uint32_t kStmtEnd = B(TC_SEMICOL) | B(TC_NEWLINE) | B(TC_RBRACE) | B(TC_EOF);
constexpr uint32_t kAfterOperand = TS_BINOP | B(TC_UOPPOST);

awk_node_t *new_node(awk_state_t *st, uint32_t info) {
  auto *n = static_cast<awk_node_t *>(awk_zalloc(st, sizeof(awk_node_t)));
  n->info = info;
  n->line = st->lineno;
  return n;
}

// The info word also carries a priority and an operator letter, so node types must be compared
// through this mask. A null node gives 0, which lets callers test operands that may be absent.
inline uint32_t kind(const awk_node_t *n) { return n ? n->info & OPCLSMASK : 0; }

bool is_lvalue(const awk_node_t *n) {
  uint32_t k = kind(n);
  return k == OC_VAR || k == OC_ARRAY || k == OC_PARAM || k == OC_PARRAY || k == OC_FIELD;
}

awk_node_t *parse_expr(awk_state_t *st, uint32_t term);

// A variable or array reference from the name just read.
awk_node_t *name_node(awk_state_t *st, uint32_t tc) {
  const char *name = st->t_string;
  size_t len = strlen(name);
  awk_node_t *vn;
  // Parameters are looked up only inside a function body and win over a global of the same name.
  // The node then keeps the parameter's position, not a variable's address, because the storage
  // differs from call to call.
  awk_hitem_t *param = st->in_function ? awk_hash_search(st->fdhash, name, len) : nullptr;
  if (param != nullptr) {
    vn = new_node(st, tc == B(TC_ARRAY) ? OC_PARRAY : OC_PARAM);
    vn->l.i = (int)param->v.d;
  } else {
    vn = new_node(st, tc == B(TC_ARRAY) ? OC_ARRAY : OC_VAR);
    vn->l.v = &awk_hash_find(st, st->vhash, name, len)->v;
  }
  if (tc == B(TC_ARRAY)) {
    // The subscript is a full expression that runs up to the array terminator; an empty one is
    // refused.
    vn->r.n = parse_expr(st, B(TC_ARRTERM));
    if (vn->r.n == nullptr) syntax_error(st, "Unexpected token");
  }
  return vn;
}

awk_var_t *const_var(awk_state_t *st) {
  return static_cast<awk_var_t *>(awk_zalloc(st, sizeof(awk_var_t)));
}

// The optional variable after "getline".
awk_node_t *getline_target(awk_state_t *st, uint32_t term) {
  uint32_t tc = awk_next_token(st, B(TC_VARIABLE) | B(TC_ARRAY) | B(TC_UOPPRE1) | kAfterOperand | term);
  if (tc == B(TC_VARIABLE) || tc == B(TC_ARRAY)) return name_node(st, tc);
  // Of this class of prefix operators only the field sign can begin a target; another one is
  // handed back below.
  if (tc == B(TC_UOPPRE1) && (st->t_info & OPCLSMASK) == OC_FIELD) {
    awk_node_t *f = new_node(st, st->t_info);
    // The field index is one number, name or parenthesised expression, so in "getline $i + 1" the
    // target is $i and the addition is left to parse_expr.
    tc = awk_next_token(st, B(TC_VARIABLE) | B(TC_ARRAY) | B(TC_NUMBER) | B(TC_LPAREN));
    if (tc == B(TC_NUMBER)) {
      f->r.n = new_node(st, OC_CONST);
      awk_var_t *v = const_var(st);
      v->flags = VF_NUMBER | VF_ASSIGNED;
      v->d = st->t_double;
      f->r.n->l.v = v;
    } else if (tc == B(TC_LPAREN)) {
      f->r.n = parse_expr(st, B(TC_RPAREN));
      if (f->r.n == nullptr) syntax_error(st, "Empty sequence");
    } else {
      f->r.n = name_node(st, tc);
    }
    return f;
  }
  // No target was given: the token belongs to the surrounding expression, and the null result
  // marks a plain getline.
  st->rollback = 1;
  return nullptr;
}

// Reads up to a token in term, which is consumed and stays in t_tclass for the caller to inspect;
// returns null for an empty expression. cn is the node added last. A smaller priority number binds
// tighter. In "1+2*3" the "*" stops at 2, whose parent "+" is looser, and takes 2 as its left
// operand; in "1*2+3" the "+" climbs from 2 to "*" and takes the whole product.
awk_node_t *parse_expr(awk_state_t *st, uint32_t term) {
  awk_check_stack(st);
  awk_node_t sn{};
  // The sentinel has the largest priority value, so climbing stops below it, and the finished tree
  // hangs from its right link.
  sn.info = PRIMASK;
  awk_node_t *cn = &sn, *vn, *glptr = nullptr;
  uint32_t xtc = TS_OPSEQ | term;
  uint32_t tc;
  while (!((tc = awk_next_token(st, xtc)) & term)) {
    if (glptr != nullptr && st->t_info == (OC_COMPARE | P(39) | 'l')) {
      // getline < file: the file name collects a concatenation
      awk_node_t *g = new_node(st, OC_GROUP | P(37));
      // The file name goes in the left link because the right one already holds the target
      // variable. Operators that bind tighter than the group stay in the name, while looser ones
      // climb past it.
      glptr->l.n = g;
      g->a = glptr;
      cn = g;
      xtc = TS_OPERAND | TS_UOPPRE;
      glptr = nullptr;
      continue;
    }
    if (tc & (TS_BINOP | B(TC_UOPPOST))) {
      uint32_t info = st->t_info;
      vn = cn;
      if ((info & OPCLSMASK) == OC_COLON) {
        // A colon ignores priorities and climbs to the nearest "?" still waiting for one. Clearing
        // the flag pairs them, so in "a?b?c:d:e" the first colon closes the inner "?" and the
        // second the outer. The colon node becomes the right child of "?" and holds both branches.
        while (!(kind(vn->a) == OC_TERNARY && (vn->a->flags & NF_TERN_OPEN))) {
          vn = vn->a;
          if (vn->a == nullptr) syntax_error(st, "Unexpected token");
        }
        vn->a->flags &= ~NF_TERN_OPEN;
      } else {
        // The test looks at the parent's priority, not at the node's own, so vn ends as the
        // largest subtree the new operator may take as operand.
        while ((info & PRIMASK) > (vn->a->info & PRIMASK2)) {
          vn = vn->a;
          if (vn->a == nullptr) syntax_error(st, "Unexpected token");
        }
      }
      // Raised only after the climb: the condition is found with the token's own priority, while
      // later operators are compared with the larger value and so tend to stay inside the
      // branches.
      if ((info & OPCLSMASK) == OC_TERNARY) info += P(6);
      // The new node takes the place of vn under its old parent; the parent link of vn is
      // redirected only at the end, once nothing needs the old one.
      awk_node_t *par = vn->a;
      cn = new_node(st, info);
      par->r.n = cn;
      cn->a = par;
      if ((info & OPCLSMASK) == OC_TERNARY) cn->flags |= NF_TERN_OPEN;
      if (tc & TS_BINOP) {
        cn->l.n = vn;
        uint32_t k = info & OPCLSMASK;
        if ((k == OC_MOVE || k == OC_REPLACE) && !is_lvalue(vn)) syntax_error(st, "Unexpected token");
        xtc = TS_OPSEQ | term;
        if (tc == B(TC_PIPE)) {
          awk_next_token(st, B(TC_GETLINE));
          // With the priority cleared to 0, a following operator of any higher value climbs over
          // this node and takes it whole.
          cn->info &= ~PRIMASK;  // command, "|", getline and its variable bind as one operand
          cn->r.n = getline_target(st, term);
          xtc = kAfterOperand | term;
        }
      } else {
        if (!is_lvalue(vn)) syntax_error(st, "Unexpected token");
        // A postfix operator keeps its operand on the right, as prefix operators do.
        cn->r.n = vn;
        xtc = kAfterOperand | term;
      }
      vn->a = cn;
      continue;
    }
    // an operand or a prefix operator: the right operand of the last node
    vn = new_node(st, st->t_info);
    if (tc & TS_UOPPRE) {
      cn->r.n = vn;
      vn->a = cn;
      cn = vn;
      uint32_t c = st->t_info & 0xFF;
      xtc = (c == 'p' || c == 'm') ? (B(TC_VARIABLE) | B(TC_ARRAY) | B(TC_UOPPRE1)) : (TS_OPSEQ | term);
      if (c == 'p' || c == 'm') xtc |= 0;  // a prefix increment needs a name or "$"
      continue;
    }
    xtc = kAfterOperand | term;
    switch (tc) {
      case B(TC_VARIABLE):
      case B(TC_ARRAY):
        vn = name_node(st, tc);
        break;
      case B(TC_NUMBER): {
        vn->info = OC_CONST;
        awk_var_t *v = const_var(st);
        v->flags = VF_NUMBER | VF_ASSIGNED;
        v->d = st->t_double;
        vn->l.v = v;
        break;
      }
      case B(TC_STRING): {
        vn->info = OC_CONST;
        awk_var_t *v = const_var(st);
        v->flags = VF_ASSIGNED;
        v->len = (uint32_t)strlen(st->t_string);
        v->s = awk_strndup(st, st->t_string, v->len);
        vn->l.v = v;
        break;
      }
      case B(TC_REGEXP):
        vn->info = OC_REGEXP;
        vn->l.re = awk_re_compile(st, st->t_string, false);
        break;
      case B(TC_FUNCTION): {
        vn->info = OC_FUNC;
        const char *name = st->t_string;
        // A call may come before the definition: the lookup supplies the shared function entry,
        // and awk_parse_program fills in its body later. The node points to that entry, so it
        // needs no later patching.
        awk_hitem_t *hi = awk_hash_find(st, st->fnhash, name, strlen(name));
        auto *f = reinterpret_cast<awk_func_t *>(&hi->v);
        if (f->name == nullptr) f->name = hi->name;
        vn->l.f = f;
        vn->r.n = parse_expr(st, B(TC_RPAREN));
        break;
      }
      case B(TC_LPAREN): {
        awk_node_t *inner = parse_expr(st, B(TC_RPAREN));
        if (inner == nullptr) syntax_error(st, "Empty sequence");
        // The inner tree needs no group node. Climbing compares parents only, so in "(a+b)*c" the
        // "*" never compares itself with the inner "+".
        vn = inner;
        break;
      }
      case B(TC_BUILTIN):
        awk_next_token(st, B(TC_LPAREN));
        vn->l.n = parse_expr(st, B(TC_RPAREN));
        break;
      case B(TC_LENGTH):
        // The parentheses are optional. Without them the token just read is handed back and the
        // left link stays null.
        if (awk_next_token(st, B(TC_LPAREN) | kAfterOperand | term | TS_NOTERM) == B(TC_LPAREN)) {
          vn->l.n = parse_expr(st, B(TC_RPAREN));
        } else {
          st->rollback = 1;
        }
        break;
      case B(TC_GETLINE):
        // Remembered so that a later "<" is taken as input redirection and not as a comparison.
        glptr = vn;
        vn->r.n = getline_target(st, term);
        break;
      default:
        syntax_error(st, "Unexpected token");
    }
    cn->r.n = vn;
    vn->a = cn;
    cn = vn;
  }
  awk_node_t *root = sn.r.n;
  // The sentinel lives on this stack frame, so the link to it must be cut before returning; chains
  // also reuse the link for the next node.
  if (root != nullptr) root->a = nullptr;
  // Walks from the last node up to the root, and a "?" still open there had no colon.
  for (awk_node_t *n = cn; n != nullptr && n != &sn; n = n->a)
    if (kind(n) == OC_TERNARY && (n->flags & NF_TERN_OPEN)) syntax_error(st, "Unexpected token");
  return root;
}

struct chain_t {
  awk_node_t *first = nullptr, *last = nullptr;
  void add(awk_node_t *n) {
    // An empty statement arrives as null and takes no place in the chain.
    if (n == nullptr) return;
    if (last) last->a = n;
    else first = n;
    last = n;
  }
};

awk_node_t *parse_stmt(awk_state_t *st);

// The opening brace must already be consumed; the closing one is consumed here. Separators between
// statements are skipped, and the first token of a statement is handed back for parse_stmt to
// read.
awk_node_t *parse_block(awk_state_t *st) {
  chain_t ch;
  awk_node_t *blk = new_node(st, OC_BLOCK);
  for (;;) {
    uint32_t tc = awk_next_token(st, TS_OPSEQ | TS_STATEMNT | B(TC_LBRACE) | B(TC_RBRACE) | B(TC_SEMICOL) |
                                         B(TC_NEWLINE));
    if (tc == B(TC_RBRACE)) break;
    if (tc & (B(TC_NEWLINE) | B(TC_SEMICOL))) continue;
    st->rollback = 1;
    ch.add(parse_stmt(st));
  }
  blk->l.n = ch.first;
  return blk;
}

// The expression of a simple statement; a closing brace or the end of text
// is left for the enclosing block.
awk_node_t *stmt_expr(awk_state_t *st, uint32_t term) {
  awk_node_t *e = parse_expr(st, term);
  if (st->t_tclass & (B(TC_RBRACE) | B(TC_EOF))) st->rollback = 1;
  return e;
}

awk_node_t *paren_cond(awk_state_t *st) {
  awk_next_token(st, B(TC_LPAREN));
  awk_node_t *c = parse_expr(st, B(TC_RPAREN));
  if (c == nullptr) syntax_error(st, "Empty sequence");
  return c;
}

// The depth counts enclosing loops, which is how parse_stmt accepts break and continue only within
// one.
awk_node_t *loop_body(awk_state_t *st) {
  st->loop_depth++;
  awk_node_t *b = parse_stmt(st);
  st->loop_depth--;
  return b;
}

awk_node_t *parse_stmt(awk_state_t *st) {
  awk_check_stack(st);
  uint32_t tc;
  // Newlines are skipped so that the body of an if or a loop may stand on the next line.
  do {
    tc = awk_next_token(st, TS_OPSEQ | TS_STATEMNT | B(TC_LBRACE) | B(TC_SEMICOL) | B(TC_NEWLINE));
  } while (tc == B(TC_NEWLINE));
  // A lone semicolon is an empty statement, so "while (x) ;" gets a null body.
  if (tc == B(TC_SEMICOL)) return nullptr;
  if (tc == B(TC_LBRACE)) return parse_block(st);
  if (tc & TS_OPSEQ) {
    st->rollback = 1;
    awk_node_t *n = new_node(st, OC_EXEC);
    n->l.n = stmt_expr(st, kStmtEnd);
    return n;
  }
  uint32_t k = st->t_info & OPCLSMASK;
  awk_node_t *n = new_node(st, k);
  switch (k) {
    case OC_IF: {
      n->l.n = paren_cond(st);
      n->r.n = parse_stmt(st);
      // An else may follow after semicolons and newlines, as in "if (x) a; else b". Skipped
      // separators need not be restored, since the enclosing block ignores them; any other token
      // is handed back.
      do {
        tc = awk_next_token(st, TS_OPSEQ | TS_STATEMNT | B(TC_LBRACE) | B(TC_RBRACE) | B(TC_SEMICOL) |
                                    B(TC_NEWLINE) | B(TC_ELSE) | B(TC_EOF) | B(TC_FUNCDECL) | B(TC_BEGIN) | B(TC_END));
      } while (tc & (B(TC_NEWLINE) | B(TC_SEMICOL)));
      if (tc == B(TC_ELSE)) n->alt = parse_stmt(st);
      else st->rollback = 1;
      return n;
    }
    case OC_WHILE:
      n->l.n = paren_cond(st);
      n->r.n = loop_body(st);
      return n;
    case OC_DO:
      n->r.n = loop_body(st);
      do {
        tc = awk_next_token(st, B(TC_WHILE) | B(TC_NEWLINE) | B(TC_SEMICOL));
      } while (tc != B(TC_WHILE));
      n->l.n = paren_cond(st);
      return n;
    case OC_FOR: {
      awk_next_token(st, B(TC_LPAREN));
      awk_node_t *init = parse_expr(st, B(TC_SEMICOL) | B(TC_RPAREN));
      // A closing parenthesis here means there was no first semicolon, so only "for (k in arr)" is
      // possible. The parsed "in" node is taken apart: its left side is the loop variable and its
      // right side the array, both plain names.
      if (st->t_tclass == B(TC_RPAREN)) {
        if (init == nullptr || kind(init) != OC_IN ||
            !(kind(init->l.n) == OC_VAR || kind(init->l.n) == OC_PARAM) ||
            !(kind(init->r.n) == OC_VAR || kind(init->r.n) == OC_PARAM))
          syntax_error(st, "Unexpected token");
        n->info = OC_FORIN;
        n->l.n = init->l.n;
        n->alt = init->r.n;
        n->r.n = loop_body(st);
        return n;
      }
      // Condition and step may each be null. The step goes in alt, the field that holds the array
      // in the other form of the loop.
      n->l.n = parse_expr(st, B(TC_SEMICOL));
      n->alt = parse_expr(st, B(TC_RPAREN));
      n->r.n = loop_body(st);
      if (init != nullptr) {
        awk_node_t *e = new_node(st, OC_EXEC);
        e->l.n = init;
        // The block joins the initial expression and the loop into one statement. Returned bare,
        // the first node would lose its link to the loop as soon as the caller chained it.
        awk_node_t *blk = new_node(st, OC_BLOCK);
        blk->l.n = e;
        e->a = n;
        return blk;
      }
      return n;
    }
    case OC_PRINT:
    case OC_PRINTF:
      n->l.n = parse_expr(st, kStmtEnd | B(TC_OUTRDR));
      if (k == OC_PRINTF && n->l.n == nullptr) syntax_error(st, "Too few arguments");
      if (st->t_tclass == B(TC_OUTRDR)) {
        // The low byte of the token tells the kinds of redirection apart and is kept in the node;
        // the destination goes in the right link.
        n->info |= st->t_info & 0xFF;
        n->r.n = stmt_expr(st, kStmtEnd);
        if (n->r.n == nullptr) syntax_error(st, "Unexpected token");
      } else if (st->t_tclass & (B(TC_RBRACE) | B(TC_EOF))) {
        st->rollback = 1;
      }
      return n;
    case OC_DELETE:
      n->l.n = stmt_expr(st, kStmtEnd);
      if (n->l.n == nullptr) syntax_error(st, "Too few arguments");
      return n;
    case OC_BREAK:
    case OC_CONTINUE:
      if (st->loop_depth == 0)
        syntax_error(st, k == OC_BREAK ? "'break' not in a loop" : "'continue' not in a loop");
      // These share the last case so that the statement's terminator is read, and a closing brace
      // handed back, in one place.
      [[fallthrough]];
    case OC_NEXT:
    case OC_NEXTFILE:
    case OC_RETURN:
    case OC_EXIT:
      n->l.n = stmt_expr(st, kStmtEnd);
      return n;
    default:
      syntax_error(st, "Unexpected token");
  }
}

// Appends a rule node to a chain, with a new-source node first when the
// program name changed since the chain's last node.
void chain_add(awk_node_t **first, awk_node_t **last, awk_node_t *n) {
  if (*last) (*last)->a = n;
  else *first = n;
  *last = n;
}

void add_rule(awk_state_t *st, awk_node_t **first, awk_node_t **last, const char **src, awk_node_t *n) {
  // Names are compared by address, so equal text at another address still starts a new source.
  // Each chain has its own src slot, because rules from one source may be spread over all three.
  if (*src != st->progname) {
    awk_node_t *ns = new_node(st, OC_NEWSOURCE);
    ns->l.name = st->progname;
    chain_add(first, last, ns);
    *src = st->progname;
  }
  chain_add(first, last, n);
}

}  // namespace

// Callers rely on this not returning. With an error record the bare message is stored before
// dying; without one it is printed with the program name and line.
void syntax_error(awk_state_t *st, const char *msg) {
  if (st->err != nullptr) {
    verror_set(st->err, "src/lib/applets/editors/awk", 441, "syntax_error", -1, "%s", msg);
    bb_die();
  }
  bb_error_msg_and_die("%s:%i: %s", st->progname ? st->progname : "", st->lineno, msg);
}

// Resets the tokenizer but not the chains or the function table, so a further program text is
// appended to what was parsed before.
void awk_parse_program(awk_state_t *st, char *text) {
  st->pos = text;
  st->saved_ch = 0;
  st->t_lineno = 1;
  st->lineno = 1;
  st->t_tclass = B(TC_NEWLINE);
  st->rollback = 0;
  st->concat_inserted = 0;
  for (;;) {
    uint32_t tc = awk_next_token(st, TS_OPSEQ | B(TC_LBRACE) | B(TC_EOF) | B(TC_NEWLINE) | B(TC_SEMICOL) |
                                         B(TC_FUNCDECL) | B(TC_BEGIN) | B(TC_END));
    if (tc == B(TC_EOF)) break;
    if (tc & (B(TC_NEWLINE) | B(TC_SEMICOL))) continue;
    if (tc & (B(TC_BEGIN) | B(TC_END))) {
      bool begin = tc == B(TC_BEGIN);
      awk_next_token(st, B(TC_LBRACE));
      awk_node_t *blk = parse_block(st);
      if (begin) add_rule(st, &st->begin_first, &st->begin_last, &st->chain_src[0], blk);
      else add_rule(st, &st->end_first, &st->end_last, &st->chain_src[2], blk);
      continue;
    }
    if (tc == B(TC_FUNCDECL)) {
      awk_next_token(st, B(TC_FUNCTION));
      const char *name = st->t_string;
      awk_hitem_t *hi = awk_hash_find(st, st->fnhash, name, strlen(name));
      auto *f = reinterpret_cast<awk_func_t *>(&hi->v);
      // An entry may already exist because of an earlier call, so the defined flag, not the
      // presence of the entry, marks a duplicate.
      if (f->defined) syntax_error(st, "Duplicate function");
      f->defined = 1;
      f->name = hi->name;
      f->nargs = 0;
      awk_hash_clear(st, st->fdhash);
      tc = awk_next_token(st, B(TC_VARIABLE) | B(TC_RPAREN));
      while (tc == B(TC_VARIABLE)) {
        const char *pn = st->t_string;
        awk_hitem_t *p = awk_hash_find(st, st->fdhash, pn, strlen(pn));
        // Positions count from 0: for f(a, b), a gets 0 and b gets 1, and nargs ends as 2.
        // name_node copies this number into parameter nodes.
        p->v.d = f->nargs++;
        tc = awk_next_token(st, B(TC_COMMA) | B(TC_RPAREN));
        if (tc == B(TC_COMMA)) tc = awk_next_token(st, B(TC_VARIABLE));
      }
      do {
        tc = awk_next_token(st, B(TC_LBRACE) | B(TC_NEWLINE));
      } while (tc == B(TC_NEWLINE));
      // Set only around the body; outside it names resolve to globals.
      st->in_function = 1;
      awk_node_t *body = parse_block(st);
      st->in_function = 0;
      awk_hash_clear(st, st->fdhash);
      if (st->progname != nullptr) {
        awk_node_t *ns = new_node(st, OC_NEWSOURCE);
        ns->l.name = st->progname;
        // The source node is put in front of the body by hand, since a function body belongs to
        // none of the three chains.
        ns->a = body;
        body = ns;
      }
      f->body = body;
      continue;
    }
    // A rule keeps its pattern on the left, the end pattern of a range in alt and its action on
    // the right. A null pattern means a bare action, a null action a bare pattern.
    awk_node_t *rule = new_node(st, OC_TEST);
    if (tc != B(TC_LBRACE)) {
      st->rollback = 1;
      rule->l.n = parse_expr(st, B(TC_SEMICOL) | B(TC_NEWLINE) | B(TC_LBRACE) | B(TC_EOF) | B(TC_COMMA));
      if (st->t_tclass == B(TC_COMMA)) {
        rule->alt = parse_expr(st, B(TC_SEMICOL) | B(TC_NEWLINE) | B(TC_LBRACE) | B(TC_EOF));
        if (rule->alt == nullptr) syntax_error(st, "Unexpected token");
      }
      if (st->t_tclass == B(TC_LBRACE)) rule->r.n = parse_block(st);
      else if (st->t_tclass == B(TC_EOF)) st->rollback = 1;
    } else {
      rule->r.n = parse_block(st);
    }
    add_rule(st, &st->main_first, &st->main_last, &st->chain_src[1], rule);
  }
}
