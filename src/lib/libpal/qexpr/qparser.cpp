// The parser of rule texts: a character state machine that reports errors by
// line and column, the statement check, and the syntax check and formatter.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/qexpr/qexpr_int.h"
#include "libpal/string/str_escape.h"
#include "libpal/string/str_tools_ascii.h"

namespace {

// Parser states; their numbers appear in the "Incomplete expression" error.
enum State : int {
  S_IDLE = 0,         // between statements
  S_TILDE = 1,        // after "~"
  S_PREFIX = 2,       // after "!" or "@"
  S_NAME = 3,         // in the field name
  S_AFTER_NAME = 4,   // blanks after the name
  S_OP = 5,           // in the operator
  S_BEFORE_VALUE = 6, // blanks before the value
  S_VALUE = 7,        // unquoted value
  S_DQUOTE = 8,       // value in double quotes
  S_SQUOTE = 9,       // value in single quotes
  S_AFTER_VALUE = 10, // after a complete statement
  S_COMMENT = 11,     // "#" comment
  S_QCOMMENT = 12,    // comment in single quotes
};

void set_err(char *err, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void set_err(char *err, const char *fmt, ...) {
  // Callers may pass no error buffer; one that is passed must hold QEXPR_ERR_SIZE bytes, as longer
  // messages are cut to that size.
  if (err == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(err, QEXPR_ERR_SIZE, fmt, ap);
  va_end(ap);
}

constexpr bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }
constexpr bool name_start(unsigned char c) { return qx_ascii::is_alpha(c) || c == '_'; }
constexpr bool name_char(unsigned char c) {
  return qx_ascii::is_alnum(c) || c == '.' || c == '@' || c == '_' || c == '-';
}
constexpr bool op_sym(unsigned char c) { return c == '=' || c == '!' || c == '<' || c == '>'; }

// Reads a text once, one character at a time, collecting the current statement in st_ and handing
// it to expr_check as soon as its value ends. Statements before an error have therefore already
// reached the callback when run returns -1, so a caller that needs all or nothing must stage the
// results.
class Parser {
 public:
  Parser(qparser_fn fn, void *ctx, char *err) : fn_(fn), ctx_(ctx), err_(err) {}

  int run(const char *text) {
    for (const char *s = text; *s != 0; s++) {
      unsigned char c = (unsigned char)*s;
      // Counted before the step, so columns start at 1; the line advances only after it, so an
      // error at a newline is reported on the line it ends.
      col_++;
      if (step(c) < 0) return -1;
      if (c == '\n') line_++, col_ = 0;
    }
    switch (state_) {
      case S_IDLE:
      case S_AFTER_VALUE:
      case S_COMMENT:
        return 0;
      // An unquoted value may end with the text, without a newline. An open quote, by contrast, is
      // incomplete.
      case S_VALUE:
        return complete();
      default:
        // The text "a ==" ends inside the operator and gives "1:0 mode=5"; with a trailing blank
        // it gives mode=6.
        set_err(err_, "%d:0 mode=%d Incomplete expression error", line_, (int)state_);
        return -1;
    }
  }

 private:
  qparser_fn fn_;
  void *ctx_;
  char *err_;
  State state_ = S_IDLE;
  int line_ = 1, col_ = 0;
  bool skip_lead_ = false;  // blanks after an opening single quote are skipped
  qexpr_stmt_t st_{};

  int fail(unsigned char c, const char *what) {
    set_err(err_, "%d:%d [%c-0x%2x] %s", line_, col_, c, c, what);
    return -1;
  }

  void begin(int kind) {
    // Remembers the first line of the statement, which expr_check reports even when a quoted value
    // spans several lines.
    st_.line = line_;
    st_.enabled = 1;
    st_.kind = kind;
    st_.name.clear();
    st_.op.clear();
    st_.value.clear();
    st_.quote = 0;
  }

  int complete() {
    // After a closing quote only blanks, a separator or a comment may follow; S_VALUE arrives here
    // only at the end of the text.
    State next = state_ == S_VALUE ? S_IDLE : S_AFTER_VALUE;
    state_ = next;
    return expr_check(st_, fn_, ctx_, err_);
  }

  // Ends an unquoted value at c; c itself then acts on the state after it.
  int end_value(unsigned char c) {
    if (expr_check(st_, fn_, ctx_, err_) < 0) return -1;
    // A blank or carriage return does not end the statement, so the parser still has to see a
    // separator or comment before the next one.
    state_ = c == '#' ? S_COMMENT : (c == '\n' || c == ';') ? S_IDLE : S_AFTER_VALUE;
    return 0;
  }

  int step(unsigned char c) {
    switch (state_) {
      case S_IDLE:
        if (is_blank(c) || c == '\r' || c == '\n' || c == ';') return 0;
        // The comma expression sets the state and then returns 0; the same form is used throughout
        // this function.
        if (c == '#') return state_ = S_COMMENT, 0;
        if (c == '\'') return state_ = S_QCOMMENT, 0;
        if (c == '~') {
          begin(QEXPR_RULE);
          // Must follow begin, which sets enabled to 1.
          st_.enabled = 0;
          return state_ = S_TILDE, 0;
        }
        if (c == '!' || c == '@') {
          begin(c == '!' ? QEXPR_NEGATED : QEXPR_DIRECTIVE);
          return state_ = S_PREFIX, 0;
        }
        if (name_start(c)) {
          begin(QEXPR_RULE);
          st_.name += (char)c;
          return state_ = S_NAME, 0;
        }
        return fail(c, "error: Var must start with letter or underscore");
      case S_TILDE:
        if (is_blank(c)) return 0;
        if (c == '!' || c == '@') {
          // Changes the kind without calling begin again, which would lose the disabled flag set
          // by "~".
          st_.kind = c == '!' ? QEXPR_NEGATED : QEXPR_DIRECTIVE;
          return state_ = S_PREFIX, 0;
        }
        if (name_start(c)) {
          st_.name += (char)c;
          return state_ = S_NAME, 0;
        }
        return fail(c, "error:  ban_cmd character cannot appear");
      case S_PREFIX:
        if (is_blank(c)) return 0;
        if (name_start(c)) {
          st_.name += (char)c;
          return state_ = S_NAME, 0;
        }
        return fail(c, "error: Var must start with letter or underscore");
      case S_NAME:
        if (name_char(c)) {
          st_.name += (char)c;
          return 0;
        }
        if (st_.kind == QEXPR_DIRECTIVE) {
          // A directive has no operator: a blank starts its value.
          if (is_blank(c)) return state_ = S_BEFORE_VALUE, 0;
          return fail(c, "syntax error=2");
        }
        if (is_blank(c)) return state_ = S_AFTER_NAME, 0;
        // An operator may touch the name: in "a==b" the first "=" ends the name and starts the
        // operator.
        if (op_sym(c)) {
          st_.op += (char)c;
          return state_ = S_OP, 0;
        }
        return fail(c, "syntax error=2");
      case S_AFTER_NAME:
        if (is_blank(c)) return 0;
        if (op_sym(c) || qx_ascii::is_alpha(c)) {
          st_.op += (char)c;
          return state_ = S_OP, 0;
        }
        return fail(c, "syntax error=3");
      case S_OP: {
        // "==", "<=" ... may run straight into a value that starts with a
        // letter or digit; "!=" and the word operators run to a blank.
        bool sym = st_.op[0] == '=' || st_.op[0] == '<' || st_.op[0] == '>';
        // A word operator also takes in digits and letters that follow it, so "find5" is read as
        // one operator and later rejected by expr_check.
        if (op_sym(c) || (!sym && qx_ascii::is_alnum(c))) {
          st_.op += (char)c;
          return 0;
        }
        if (is_blank(c)) return state_ = S_BEFORE_VALUE, 0;
        // The line ends before any value.
        if (c == '\n' || c == '\r') return fail(c, "syntax error=5");
        if (sym && qx_ascii::is_alnum(c)) {
          // In "a<=5" the operator is "<=" and the 5 becomes the first character of the value. A
          // quoted value needs a blank before it, as a quote here is a syntax error.
          st_.value += (char)c;
          return state_ = S_VALUE, 0;
        }
        return fail(c, "syntax error=4");
      }
      case S_BEFORE_VALUE:
        if (is_blank(c)) return 0;
        // A value is required; an empty one has to be written as a pair of quotes.
        if (c == '\n' || c == '\r' || c == ';' || c == '#') return fail(c, "syntax error=5");
        if (c == '"' || c == '\'') {
          st_.quote = (char)c;
          skip_lead_ = c == '\'';
          return state_ = c == '"' ? S_DQUOTE : S_SQUOTE, 0;
        }
        st_.value += (char)c;
        return state_ = S_VALUE, 0;
      case S_VALUE:
        // Quotes inside an unquoted value are ordinary characters, while "#" ends it even without
        // a blank before it: "a == b#c" has the value b.
        if (is_blank(c) || c == '\r' || c == '\n' || c == ';' || c == '#') return end_value(c);
        st_.value += (char)c;
        return 0;
      case S_DQUOTE:
        // The first double quote ends the value, even after a backslash, since escapes are
        // resolved only later in expr_check. Newlines and separators inside are kept.
        if (c == '"') return complete();
        st_.value += (char)c;
        return 0;
      case S_SQUOTE:
        if (c == '\'') return complete();
        // Only leading blanks are dropped: '  a b ' gives "a b " with its trailing blank.
        if (skip_lead_ && is_blank(c)) return 0;
        skip_lead_ = false;
        st_.value += (char)c;
        return 0;
      case S_AFTER_VALUE:
        if (is_blank(c) || c == '\r') return 0;
        if (c == '\n' || c == ';') return state_ = S_IDLE, 0;
        if (c == '#') return state_ = S_COMMENT, 0;
        // Reached by "a == b c" at the c; the statement with the value b has already been
        // delivered by then.
        return fail(c, "syntax error=6");
      case S_COMMENT:
        // A semicolon ends a comment too, so in "# x; a == b" the part after it is parsed as a
        // rule.
        if (c == '\n' || c == ';') state_ = S_IDLE;
        return 0;
      case S_QCOMMENT:
        if (c == '\'') state_ = S_IDLE;
        return 0;
    }
    return 0;
  }
};

// Each statement becomes one dump line with double quotes where needed. Comments never reach a
// callback, so formatted text loses them.
int format_cb(void *ctx, int enabled, const char *name, int opcode, const char *value, bool, int kind) {
  static_cast<std::string *>(ctx)->append(qexpr_line(enabled, kind, name, opcode, value, '"'));
  return 0;
}

}  // namespace

int expr_check(const qexpr_stmt_t &st, qparser_fn fn, void *ctx, char *err) {
  // Directives keep opcode 0, which is also findhex, so a callback must look at kind before
  // opcode.
  int opcode = 0;
  if (st.kind != QEXPR_DIRECTIVE) {
    opcode = expr_opcode_by_name(st.op.c_str());
    if (opcode < 0) {
      set_err(err, "%d:0 opcode=[%s] Unsupported", st.line, st.op.c_str());
      return -1;
    }
  }
  std::string value = st.value;
  if (value.find('\\') != std::string::npos) {
    char *u = str_unescape_cstr(value.c_str(), nullptr);
    // A value that cannot be unescaped is kept as written and is not an error.
    if (u == nullptr)
      PL_LOG(LOG_LV_DBG, "pal", "avg2=%s escape fail\n", value.c_str());
    else
      value = u;
    os_free(u);
  }
  // Without a callback only syntax and operators are checked, not whether the fields exist.
  if (fn == nullptr) return 0;
  // The value string is local, so a callback that keeps it must copy it. The expand argument is
  // false only for single-quoted values.
  int rc = fn(ctx, st.enabled, st.name.c_str(), opcode, value.c_str(), st.quote != '\'', st.kind);
  // Has to come before the general negative test, or an unknown field would be reported as a
  // failed allocation.
  if (rc == -2) {
    set_err(err, "var [%s] does not exist", st.name.c_str());
    return -1;
  }
  if (rc < 0) {
    set_err(err, "expr malloc failed");
    return -1;
  }
  return 0;
}

int qparser_parse(const char *text, qparser_fn fn, void *ctx, char *err) {
  // Clears any earlier message, so err is empty after a successful parse.
  if (err) err[0] = 0;
  if (text == nullptr) {
    set_err(err, "no rule text");
    return -1;
  }
  Parser p(fn, ctx, err);
  return p.run(text);
}

int qparser_check_str(const char *text, char *err) { return qparser_parse(text, nullptr, nullptr, err); }

int qparser_check_file(const char *path, char *err) {
  std::string text, why;
  if (!qexpr_read_file(path, &text, &why)) {
    set_err(err, "file open failed");
    return -1;
  }
  // Parsing stops at the first zero byte, so anything after one in the file is not checked.
  return qparser_check_str(text.c_str(), err);
}

char *qparser_format_str(const char *text, char *err) {
  std::string out;
  // On an error the lines formatted so far are discarded and null is returned.
  if (qparser_parse(text, format_cb, &out, err) < 0) return nullptr;
  // The result is a separate allocation that outlives out and belongs to the caller.
  char *r = os_strdup(out.c_str());
  if (r == nullptr) set_err(err, "expr malloc failed");
  return r;
}

char *qparser_format_file(const char *path, char *err) {
  std::string text, why;
  if (!qexpr_read_file(path, &text, &why)) {
    set_err(err, "file open failed");
    return nullptr;
  }
  return qparser_format_str(text.c_str(), err);
}
