// awk's lexer: cuts the program text into tokens in place, with the held-back
// token of implicit concatenation, newline dropping and the escape reader.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "applets/editors/awk_int.h"
#include "applets/libbb/libbb.h"
#include "applets/libbb/bb_str.h"

namespace {

// Turns program text into tokens for a parser that passes, with each request, the mask of classes
// it can accept. awk_next_token scans from st->pos, decides by that mask between readings such as
// division and regex, and leaves the result in t_tclass, t_info, t_string or t_double. Strings,
// regexes and names are decoded and ended with a NUL inside the text itself, so the text must be
// writable. Three pieces of state carry over between calls: a token to repeat (rollback), one held
// back behind an inserted concatenation, and a character overwritten by a name's NUL.
struct token_t {
  const char *text;
  // Length without the NUL; it must match text, as both the comparison and the advance use it.
  uint8_t len;
  uint8_t tclass;
  // Operation, priority and, for some operators, a character telling them apart. Tighter operators
  // have the smaller P() number: '^' 15, '*' 25, '+' 29, '=' 74.
  uint32_t info;
};


// Table order decides ties: "**=" before "**", "==" before "=", ">>" before ">".
const token_t kTokens[] = {
    {"(", 1, TC_LPAREN, 0},
    {")", 1, TC_RPAREN, 0},
    {"/", 1, TC_REGEXP, 0},
    {">>", 2, TC_OUTRDR, 'a'},
    {">", 1, TC_OUTRDR, 'w'},
    {"|", 1, TC_OUTRDR, '|'},
    {"++", 2, TC_UOPPOST, OC_UNARY | P(9) | 'P'},
    {"--", 2, TC_UOPPOST, OC_UNARY | P(9) | 'M'},
    {"++", 2, TC_UOPPRE1, OC_UNARY | P(9) | 'p'},
    {"--", 2, TC_UOPPRE1, OC_UNARY | P(9) | 'm'},
    {"$", 1, TC_UOPPRE1, OC_FIELD | P(5)},
    {"==", 2, TC_BINOPX, OC_COMPARE | P(39) | 'e'},
    {"=", 1, TC_BINOPX, OC_MOVE | P(74)},
    {"+=", 2, TC_BINOPX, OC_REPLACE | P(74) | '+'},
    {"-=", 2, TC_BINOPX, OC_REPLACE | P(74) | '-'},
    {"*=", 2, TC_BINOPX, OC_REPLACE | P(74) | '*'},
    {"/=", 2, TC_BINOPX, OC_REPLACE | P(74) | '/'},
    {"%=", 2, TC_BINOPX, OC_REPLACE | P(74) | '%'},
    {"^=", 2, TC_BINOPX, OC_REPLACE | P(74) | '^'},
    {"+", 1, TC_BINOPX, OC_BINARY | P(29) | '+'},
    {"-", 1, TC_BINOPX, OC_BINARY | P(29) | '-'},
    {"**=", 3, TC_BINOPX, OC_REPLACE | P(74) | '^'},
    {"**", 2, TC_BINOPX, OC_BINARY | P(15) | '^'},
    {"/", 1, TC_BINOPX, OC_BINARY | P(25) | '/'},
    {"%", 1, TC_BINOPX, OC_BINARY | P(25) | '%'},
    {"^", 1, TC_BINOPX, OC_BINARY | P(15) | '^'},
    {"*", 1, TC_BINOPX, OC_BINARY | P(25) | '*'},
    {"!=", 2, TC_BINOPX, OC_COMPARE | P(39) | 'n'},
    {">=", 2, TC_BINOPX, OC_COMPARE | P(39) | 'G'},
    {"<=", 2, TC_BINOPX, OC_COMPARE | P(39) | 'L'},
    {">", 1, TC_BINOPX, OC_COMPARE | P(39) | 'g'},
    {"<", 1, TC_BINOPX, OC_COMPARE | P(39) | 'l'},
    {"!~", 2, TC_BINOPX, OC_MATCH | P(45) | '!'},
    {"~", 1, TC_BINOPX, OC_MATCH | P(45) | '~'},
    {"&&", 2, TC_BINOPX, OC_LAND | P(55)},
    {"||", 2, TC_BINOPX, OC_LOR | P(59)},
    {"?", 1, TC_BINOPX, OC_TERNARY | P(64)},
    {":", 1, TC_BINOPX, OC_COLON | P(67)},
    {"in", 2, TC_IN, OC_IN | P(49)},
    {",", 1, TC_COMMA, OC_COMMA | P(80)},
    {"|", 1, TC_PIPE, OC_PGETLINE | P(37)},
    {"+", 1, TC_UOPPRE2, OC_UNARY | P(19) | '+'},
    {"-", 1, TC_UOPPRE2, OC_UNARY | P(19) | '-'},
    {"!", 1, TC_UOPPRE2, OC_UNARY | P(19) | '!'},
    {"]", 1, TC_ARRTERM, 0},
    {"{", 1, TC_LBRACE, 0},
    {"}", 1, TC_RBRACE, 0},
    {";", 1, TC_SEMICOL, 0},
    {"\n", 1, TC_NEWLINE, 0},
    {"if", 2, TC_STATX, OC_IF},
    {"do", 2, TC_STATX, OC_DO},
    {"for", 3, TC_STATX, OC_FOR},
    {"break", 5, TC_STATX, OC_BREAK},
    {"continue", 8, TC_STATX, OC_CONTINUE},
    {"delete", 6, TC_STATX, OC_DELETE},
    {"print", 5, TC_STATX, OC_PRINT},
    {"printf", 6, TC_STATX, OC_PRINTF},
    {"next", 4, TC_STATX, OC_NEXT},
    {"nextfile", 8, TC_STATX, OC_NEXTFILE},
    {"return", 6, TC_STATX, OC_RETURN},
    {"exit", 4, TC_STATX, OC_EXIT},
    {"while", 5, TC_WHILE, OC_WHILE},
    {"else", 4, TC_ELSE, 0},
    {"and", 3, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_AND},
    {"compl", 5, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_COMPL},
    {"lshift", 6, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_LSHIFT},
    {"or", 2, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_OR},
    {"rshift", 6, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_RSHIFT},
    {"xor", 3, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_XOR},
    {"close", 5, TC_BUILTIN, OC_FBLTIN | (uint32_t)B_CLOSE},
    {"system", 6, TC_BUILTIN, OC_FBLTIN | (uint32_t)B_SYSTEM},
    {"fflush", 6, TC_BUILTIN, OC_FBLTIN | (uint32_t)B_FFLUSH},
    {"atan2", 5, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_ATAN2},
    {"cos", 3, TC_BUILTIN, OC_FBLTIN | (uint32_t)B_COS},
    {"exp", 3, TC_BUILTIN, OC_FBLTIN | (uint32_t)B_EXP},
    {"int", 3, TC_BUILTIN, OC_FBLTIN | (uint32_t)B_INT},
    {"log", 3, TC_BUILTIN, OC_FBLTIN | (uint32_t)B_LOG},
    {"rand", 4, TC_BUILTIN, OC_FBLTIN | (uint32_t)B_RAND},
    {"sin", 3, TC_BUILTIN, OC_FBLTIN | (uint32_t)B_SIN},
    {"sqrt", 4, TC_BUILTIN, OC_FBLTIN | (uint32_t)B_SQRT},
    {"srand", 5, TC_BUILTIN, OC_FBLTIN | (uint32_t)B_SRAND},
    {"gensub", 6, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_GENSUB},
    {"gsub", 4, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_GSUB},
    {"index", 5, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_INDEX},
    {"match", 5, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_MATCH},
    {"split", 5, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_SPLIT},
    {"sprintf", 7, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_SPRINTF},
    {"sub", 3, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_SUB},
    {"substr", 6, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_SUBSTR},
    {"systime", 7, TC_BUILTIN, OC_FBLTIN | (uint32_t)B_SYSTIME},
    {"strftime", 8, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_STRFTIME},
    {"mktime", 6, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_MKTIME},
    {"tolower", 7, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_TOLOWER},
    {"toupper", 7, TC_BUILTIN, OC_BUILTIN | (uint32_t)B_TOUPPER},
    {"length", 6, TC_LENGTH, OC_FBLTIN | (uint32_t)B_LENGTH},
    {"getline", 7, TC_GETLINE, OC_GETLINE},
    {"func", 4, TC_FUNCDECL, 0},
    {"function", 8, TC_FUNCDECL, 0},
    {"BEGIN", 5, TC_BEGIN, 0},
    {"END", 3, TC_END, 0},
};

// Callers pass an unsigned char value, since isalnum is undefined for negative ones.
inline bool is_word(int c) { return isalnum(c) || c == '_'; }
// Classes spelled as words, which must not match the front of a longer name: "in" is no token in
// "index". The range test depends on the order of the TC_ values from TC_STATX to TC_END.
inline bool word_class(int tc) { return tc == TC_IN || (tc >= TC_STATX && tc <= TC_END); }

// One escape after the backslash at *pp (the backslash itself is at *pp-1):
// the byte; *pp moves past the sequence. A backslash-newline gives -1.
int read_escape(const char **pp) {
  const char *p = *pp;
  // The position stays on the NUL, so the caller can see that the text has ended.
  if (*p == 0) return 0;  // a backslash at the end of the text
  if (*p == '\n') {
    *pp = p + 1;
    return -1;
  }
  const char *q = p;
  char c = bb_process_escape_sequence(&q);
  if (q != p) {
    *pp = q;
    // The cast keeps bytes from 0x80 up positive, so none is mistaken for the -1 of a joined line.
    return (unsigned char)c;
  }
  *pp = p + 1;  // any other character stands for itself
  return (unsigned char)*p;
}

}  // namespace

// Works in place, which is possible because a sequence is never shorter than the byte it yields.
// The result may contain NUL bytes, so callers need the returned length and not strlen.
size_t awk_unescape(char *s) {
  char *d = s;
  const char *p = s;
  while (*p) {
    if (*p != '\\') {
      *d++ = *p++;
      continue;
    }
    p++;
    if (*p == 0) {
      *d++ = 0;
      break;
    }
    int c = read_escape(&p);
    // A backslash-newline gives -1 and leaves nothing in the result.
    if (c >= 0) *d++ = (char)c;
  }
  *d = 0;
  return (size_t)(d - s);
}

// Returns the class of the next token as a single bit, or stops with a syntax error if the bit is
// not in expected.
uint32_t awk_next_token(awk_state_t *st, uint32_t expected) {
  // The parser wants the last token again. Nothing is scanned and its values are still in place,
  // but it is checked against the new mask.
  if (st->rollback) {
    st->rollback = 0;
    uint32_t again = st->t_tclass;
    if (!(again & expected))
      syntax_error(st, (st->t_prev_class & (B(TC_NEWLINE) | B(TC_EOF))) ? "Unexpected end of string"
                                                                         : "Unexpected token");
    return again;
  }
  uint32_t ltclass = st->t_tclass;
  st->t_prev_class = ltclass;
  uint32_t tc;
  // The last call returned the inserted concatenation, so now the token held behind it is
  // delivered. Its t_string or t_double is still valid because nothing was scanned since.
  if (st->concat_inserted) {
    st->concat_inserted = 0;
    tc = st->save_tclass;
    st->t_info = st->save_tinfo;
  } else {
  readnext:
    char *p = st->pos;
    // Puts back the character that the NUL after a name replaced: in "x+1" the '+' is overwritten
    // when x is returned and restored here.
    if (st->saved_ch) {
      *p = st->saved_ch;
      st->saved_ch = 0;
    }
    for (;;) {
      if (*p == ' ' || *p == '\t') {
        p++;
      } else if (*p == '\\' && p[1] == '\n') {
        p += 2;
        st->t_lineno++;
      } else {
        break;
      }
    }
    // Taken before the token is read, so a string with joined lines is reported at the line where
    // it starts.
    st->lineno = st->t_lineno;
    // The comment stops short of its newline, which still becomes a token and can end the
    // statement.
    if (*p == '#')
      while (*p && *p != '\n') p++;
    if (*p == 0) {
      tc = B(TC_EOF);
    } else if (*p == '"') {
      // The write pointer s starts level with p and falls behind at each escape, so decoding never
      // overwrites unread text.
      char *s = ++p;
      st->t_string = s;
      while (*p != '"') {
        if (*p == 0 || *p == '\n') syntax_error(st, "Unexpected end of string");
        if (*p == '\\') {
          const char *q = p + 1;
          int c = read_escape(&q);
          // A joined line adds nothing to the string but still counts as a line.
          if (c == -1) st->t_lineno++;
          else *s++ = (char)c;
          p = const_cast<char *>(q);
          // A zero byte with the text at its end means the backslash was the last character, so no
          // closing quote can follow.
          if (c == 0 && *p == 0) syntax_error(st, "Unexpected end of string");
        } else {
          *s++ = *p++;
        }
      }
      p++;
      *s = 0;
      // The mask settles what '/' means: a regex where one is accepted, otherwise the division
      // operators of the table.
      tc = B(TC_STRING);
    } else if ((expected & B(TC_REGEXP)) && *p == '/') {
      char *s = ++p;
      st->t_string = s;
      while (*p != '/') {
        if (*p == 0 || *p == '\n') syntax_error(st, "Unexpected end of string");
        if (*p == '\\') {
          const char *q = p + 1;
          // An escaped backslash stays as two characters, because the regex compiler needs to see
          // the escape.
          if (*q == '\\') {
            *s++ = '\\';
            *s++ = '\\';
            p += 2;
            continue;
          }
          const char *r = q;
          char c = *q ? bb_process_escape_sequence(&r) : 0;
          // Known escapes such as \t become their byte, while others keep the backslash for the
          // regex compiler: \. stays \. and \/ stays \/ without ending the regex.
          if (*q && r != q && *q != '/') {
            *s++ = c;
            p = const_cast<char *>(r);
          } else {
            *s++ = *p++;
            if (*p == 0 || *p == '\n') syntax_error(st, "Unexpected end of string");
            *s++ = *p++;
          }
        } else {
          *s++ = *p++;
        }
      }
      p++;
      *s = 0;
      tc = B(TC_REGEXP);
    } else if (isdigit((unsigned char)*p) || *p == '.') {
      char *end;
      st->t_double = strtod(p, &end);
      // Refuses a lone "." and a second point as in "1.2.3", where strtod stops before ".3". The
      // decimal point is '.' only because awk_init_vars sets LC_NUMERIC to "C".
      if (end == p || *end == '.') syntax_error(st, "Unexpected token");
      p = end;
      tc = B(TC_NUMBER);
    } else {
      tc = 0;
      uint32_t tryset = expected | TS_ALWAYS;
      // Where a binary operator may come, the start of another operand is tried as well, since it
      // can mean an implicit concatenation.
      if (expected & TS_BINOP) tryset |= TS_CONCAT_R;
      for (const token_t &t : kTokens) {
        // The first entry that fits the mask wins. After an operand "-" is found as the binary
        // operator, which stands earlier in the table; where only an operand can start, just the
        // sign entry fits.
        if (!(B(t.tclass) & tryset)) continue;
        if (strncmp(p, t.text, t.len) != 0) continue;
        if (word_class(t.tclass) && is_word((unsigned char)p[t.len])) continue;
        tc = B(t.tclass);
        st->t_info = t.info;
        p += t.len;
        if (t.tclass == TC_NEWLINE) st->t_lineno++;
        break;
      }
      if (tc == 0) {
        if (!isalpha((unsigned char)*p) && *p != '_') syntax_error(st, "Unexpected token");
        st->t_string = p;
        while (is_word((unsigned char)*p)) p++;
        char *name_end = p;
        // A declaration may have blanks between the name and '('. Elsewhere '(' must touch the
        // name, or it is read as a variable.
        if (ltclass == B(TC_FUNCDECL)) {
          while (*p == ' ' || *p == '\t') p++;
        } else if (expected & B(TC_ARRAY)) {
          char *q = p;
          while (*q == ' ' || *q == '\t') q++;
          // Blanks are passed over only if '[' really follows, so "a [1]" is an array element and
          // other text keeps its position.
          if (*q == '[') p = q;
        }
        if (*p == '(') {
          tc = B(TC_FUNCTION);
          p++;
        } else if (*p == '[') {
          tc = B(TC_ARRAY);
          p++;
        } else {
          tc = B(TC_VARIABLE);
        }
        // Only when nothing was consumed after the name does its NUL fall on an unread character;
        // a '(', '[' or blank already passed needs no restoring.
        if (name_end == p) st->saved_ch = *p;
        *name_end = 0;
      }
    }
    st->pos = p;
    // A newline after an operator, a brace, a semicolon or another newline ends nothing, so
    // scanning goes on. ltclass still names the token before it.
    if (tc == B(TC_NEWLINE) &&
        (ltclass & (TS_BINOP | B(TC_LBRACE) | B(TC_RBRACE) | B(TC_SEMICOL) | B(TC_NEWLINE))))
      goto readnext;
    // Two operands side by side, as in "a b", get a concatenation between them if a binary
    // operator is acceptable. Priority 35 lies between '+' (29) and comparison (39), so "a+1 b"
    // joins the sum with b. "length (" is left out because the parenthesis opens its argument.
    if ((ltclass & TS_CONCAT_L) && (tc & TS_CONCAT_R) && (expected & TS_BINOP) &&
        !(ltclass == B(TC_LENGTH) && tc == B(TC_LPAREN))) {
      st->concat_inserted = 1;
      st->save_tclass = tc;
      st->save_tinfo = st->t_info;
      tc = B(TC_BINOPX);
      st->t_info = OC_CONCAT | OF_STR1 | OF_STR2 | P(35);
    }
  }
  st->t_tclass = tc;
  if (!(tc & expected))
    syntax_error(st, (ltclass & (B(TC_NEWLINE) | B(TC_EOF))) ? "Unexpected end of string" : "Unexpected token");
  return tc;
}
