// sed's script compiler: continued lines, addresses and ranges, command
// letters with their arguments, and the substitution's parts and flags.
#include <cstring>

#include "applets/editors/sed_int.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

// Compiles sed script lines into the list of commands that starts at st->cmd_head. sed_add_cmd
// joins continued lines and calls compile_one until the line is used up; that reads addresses,
// negation and letter, then passes the shared cursor to the reader for the letter's argument.
// Commands and texts are allocated from st->lbuf, and errors end the compile at once. After the
// last line the caller adds an empty one to finish a pending command, then calls sed_check_blocks.
constexpr size_t npos = std::string::npos;
constexpr const char kLetters[] = "saicrw:btTydDgGhHlnNpPqx={}";

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_label_end(char c) { return c == ';' || is_space(c); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A line being compiled, with its read position.
struct cursor {
  sed_state_t *st;
  const std::string &s;
  size_t i = 0;
  // Past the end this gives NUL, so looking ahead needs no bounds check; end() tells the real end.
  char at(size_t k) const { return k < s.size() ? s[k] : '\0'; }
  char cur() const { return at(i); }
  bool end() const { return i >= s.size(); }
  void skip_blanks() {
    while (!end() && is_blank(s[i])) i++;
  }
};

// The index after a bracket expression opened at s[i] == '[', or npos.
size_t skip_bracket(const std::string &s, size_t i) {
  i++;
  if (i < s.size() && s[i] == '^') i++;
  // A "]" placed first, also after "^", is an ordinary member: for "[]a]" at index 0 the result is
  // 4.
  if (i < s.size() && s[i] == ']') i++;
  while (i < s.size()) {
    if (s[i] == '[' && i + 1 < s.size() && (s[i + 1] == ':' || s[i + 1] == '.' || s[i + 1] == '=')) {
      // Classes such as "[:alpha:]" are skipped whole, so their "]" does not close the outer
      // bracket.
      size_t e = s.find(std::string{s[i + 1], ']'}, i + 2);
      if (e == npos) return npos;
      i = e + 2;
      continue;
    }
    if (s[i] == ']') return i + 1;
    i++;
  }
  return npos;
}

// The next unescaped delimiter from i (bracket expressions skipped when
// asked), or npos.
size_t find_delim(const std::string &s, size_t i, char delim, bool brackets) {
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\') {
      // Skips the escaped character too, so an escaped delimiter does not end the part.
      i += 2;
      continue;
    }
    if (c == delim) return i;
    // A delimiter within brackets is part of the expression: in "s/[/]/x/" the second slash does
    // not end it.
    if (brackets && c == '[') {
      size_t e = skip_bracket(s, i);
      if (e == npos) return npos;
      i = e;
      continue;
    }
    i++;
  }
  return npos;
}

// "\n", "\t", "\r" and an escaped delimiter become their characters; any
// other escape stays as written (for the expression engine or the
// replacement). keep_amp keeps "\&" when "&" is the delimiter.
std::string unescape(const std::string &s, size_t b, size_t e, char delim, bool keep_amp) {
  std::string out;
  out.reserve(e - b);
  for (size_t i = b; i < e; i++) {
    char c = s[i];
    if (c != '\\' || i + 1 >= e) {
      out += c;
      continue;
    }
    char d = s[++i];
    // The delimiter is tested first, so with n as the delimiter "\n" means the letter n. With "&"
    // as the delimiter a kept "\&" does not turn into the sign for the matched text.
    if (d == delim && !(keep_amp && d == '&')) out += d;
    else if (d == 'n') out += '\n';
    else if (d == 't') out += '\t';
    else if (d == 'r') out += '\r';
    else {
      out += '\\';
      out += d;
    }
  }
  return out;
}

// The copy goes by size, so NUL bytes inside survive, as the y table needs. It belongs to
// st->lbuf.
char *keep_text(sed_state_t *st, const std::string &t) {
  auto *p = static_cast<char *>(lbuf_malloc(st->lbuf, t.size() + 1));
  if (p == nullptr) bb_die_oom();
  memcpy(p, t.data(), t.size());
  p[t.size()] = '\0';
  return p;
}

int64_t read_number(cursor &c) {
  int64_t n = 0;
  while (is_digit(c.cur())) {
    // Stops growing past 2 to the power 53, which keeps n within 64 bits, but the remaining digits
    // are still consumed.
    if (n < (int64_t)1 << 53) n = n * 10 + (c.cur() - '0');
    c.i++;
  }
  return n;
}

// An address at the cursor: a line, "$" or an expression. False when none.
bool read_address(cursor &c, int64_t *line, sed_regex_t **re, bool *prev) {
  *line = 0;
  *re = nullptr;
  *prev = false;
  char ch = c.cur();
  if (is_digit(ch)) {
    *line = read_number(c);
    return true;
  }
  // The last line is stored as -1; relative ends use -2 and below, so the two cannot be confused.
  if (ch == '$') {
    *line = -1;
    c.i++;
    return true;
  }
  if (ch != '/' && ch != '\\') return false;
  char delim = '/';
  // A backslash picks another delimiter, as in "\,a/b,".
  if (ch == '\\') {
    c.i++;
    if (c.end()) bb_error_msg_and_die2(c.st, "unmatched '%c'", '\\');
    delim = c.cur();
  }
  c.i++;
  size_t e = find_delim(c.s, c.i, delim, true);
  if (e == npos) bb_error_msg_and_die2(c.st, "unmatched '%c'", delim);
  std::string text = unescape(c.s, c.i, e, delim, false);
  c.i = e + 1;
  // An empty expression means the previous one, so at least one must have been compiled before it.
  if (text.empty()) {
    if (c.st->compiled_regexes == 0) bb_simple_error_msg_and_die2(c.st, "no previous regexp");
    *prev = true;
  } else {
    *re = sed_regcomp(c.st, text, false);
    c.st->compiled_regexes++;
  }
  return true;
}

// The "w" file of a name: looked up, or opened (truncating) and kept.
sed_wfile_t *wfile_for(sed_state_t *st, const std::string &name) {
  // Commands naming the same file share one entry; opening it again would truncate it.
  for (sed_wfile_t *w = st->wfiles; w; w = w->next)
    if (name == w->name) return w;
  auto *w = static_cast<sed_wfile_t *>(lbuf_malloc0(st->lbuf, sizeof(sed_wfile_t)));
  if (w == nullptr) bb_die_oom();
  w->name = keep_text(st, name);
  w->last_char = '\n';
  w->stream = name == "/dev/stdout" ? nullptr : bb_xfopen(w->name, "w");
  w->next = st->wfiles;
  st->wfiles = w;
  return w;
}

// A file name: the rest of the line up to a line feed, blanks skipped.
std::string read_filename(cursor &c) {
  c.skip_blanks();
  size_t e = c.s.find('\n', c.i);
  std::string name = c.s.substr(c.i, e == npos ? npos : e - c.i);
  if (name.empty()) bb_simple_error_msg_and_die2(c.st, "empty filename");
  if (e != npos) name += '\\';  // the line was continued after the name
  // The cursor stays on the line feed, where the next command begins.
  c.i = e == npos ? c.s.size() : e;
  return name;
}

// A label ends at a semicolon or white space, so "bx;p" is a jump to x followed by p. An empty
// label is returned as such.
std::string read_label(cursor &c) {
  c.skip_blanks();
  size_t b = c.i;
  while (!c.end() && !is_label_end(c.cur())) c.i++;
  return c.s.substr(b, c.i - b);
}

// The text of a, i and c: "\n", "\t", "\r" become their characters and any
// other backslash is dropped before the character it escapes.
std::string read_text(cursor &c) {
  c.skip_blanks();
  // Skips the one backslash or line feed that separates the letter from its text. sed_add_cmd has
  // already removed the backslash of a continued line, leaving the line feed; in "a\text" the
  // backslash goes and "text" remains.
  if (c.cur() == '\\' || c.cur() == '\n') c.i++;
  std::string out;
  for (; !c.end(); c.i++) {
    char ch = c.cur();
    if (ch != '\\') {
      out += ch;
      continue;
    }
    if (++c.i >= c.s.size()) break;
    char d = c.cur();
    out += d == 'n' ? '\n' : d == 't' ? '\t' : d == 'r' ? '\r' : d;
  }
  return out;
}

// y/from/to/: a 256-byte table of the pairs (the first pair of a byte wins).
void read_y(cursor &c, sed_cmd_t *cmd) {
  char delim = c.cur();
  if (c.end()) bb_simple_error_msg_and_die2(c.st, "bad format in substitution expression");
  // Brackets have no meaning in y, so a "[" must not hide a delimiter.
  size_t e1 = find_delim(c.s, c.i + 1, delim, false);
  if (e1 == npos) bb_error_msg_and_die2(c.st, "unmatched '%c'", delim);
  size_t e2 = find_delim(c.s, e1 + 1, delim, false);
  if (e2 == npos) bb_error_msg_and_die2(c.st, "unmatched '%c'", delim);
  auto texts = [&](size_t b, size_t e) {
    std::string t = unescape(c.s, b, e, delim, false);
    std::string out;
    for (size_t i = 0; i < t.size(); i++) {  // "\\" is one backslash here
      if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '\\') i++;
      out += t[i];
    }
    return out;
  };
  std::string from = texts(c.i + 1, e1), to = texts(e1 + 1, e2);
  std::string table(256, '\0');
  bool set[256] = {};
  for (int k = 0; k < 256; k++) table[k] = (char)k;
  // Characters without a partner are ignored: "y/abc/xy/" leaves c as it is, and "y/aa/xy/" maps a
  // to x.
  for (size_t k = 0; k < from.size() && k < to.size(); k++) {
    auto b = (unsigned char)from[k];
    if (!set[b]) table[b] = to[k], set[b] = true;
  }
  cmd->string = keep_text(c.st, table);
  // The length is stored because the table itself contains a NUL byte.
  cmd->string_len = 256;
  c.i = e2 + 1;
}

// Brackets protect the delimiter in the expression but not in the replacement. Flags are then read
// until a separator, a closing brace, a comment or a file name ends them.
void read_s(cursor &c, sed_cmd_t *cmd) {
  if (c.end()) bb_simple_error_msg_and_die2(c.st, "bad format in substitution expression");
  char delim = c.cur();
  size_t e1 = find_delim(c.s, c.i + 1, delim, true);
  if (e1 == npos) bb_error_msg_and_die2(c.st, "unmatched '%c'", delim);
  size_t e2 = find_delim(c.s, e1 + 1, delim, false);
  if (e2 == npos) bb_error_msg_and_die2(c.st, "unmatched '%c'", delim);
  std::string re_text = unescape(c.s, c.i + 1, e1, delim, false);
  std::string repl = unescape(c.s, e1 + 1, e2, delim, delim == '&');
  c.i = e2 + 1;
  cmd->which_match = 1;
  bool icase = false;
  for (bool more = true; more && !c.end();) {
    char ch = c.cur();
    if (is_digit(ch)) {
      int64_t n = read_number(c);
      // An expression starting with "^" ignores the number and keeps 1, so "s/^a/b/2" replaces the
      // first match. Large numbers are clamped to fit an int.
      if (re_text.empty() || re_text[0] != '^') cmd->which_match = n > INT32_MAX ? INT32_MAX : (int)n;
      // read_number has already moved past the digits, so the step at the end of the loop is
      // skipped.
      continue;
    }
    switch (ch) {
      case 'g': cmd->flags |= SED_CMD_SUB_G; break;
      case 'p': cmd->flags |= SED_CMD_SUB_P; break;
      case 'I':
      case 'i': icase = true; break;
      case 'w': {
        // The file name takes the rest of the line, so no flag can follow it.
        c.i++;
        cmd->sw_file = wfile_for(c.st, read_filename(c));
        more = false;
        continue;
      }
      case ' ':
      case '\t': break;
      case '#': {
        size_t e = c.s.find('\n', c.i);
        c.i = e == npos ? c.s.size() : e;
        more = false;
        continue;
      }
      case ';':
      case '\n':
      case '\r': c.i++; more = false; continue;
      // The brace is not consumed, because compile_one must read it as a command of its own, as in
      // "{s/a/b/}".
      case '}': more = false; continue;
      default: bb_simple_error_msg_and_die2(c.st, "bad option in substitution expression");
    }
    c.i++;
  }
  // An empty expression leaves sub_match null and needs one compiled earlier to refer to.
  if (!re_text.empty()) {
    cmd->sub_match = sed_regcomp(c.st, re_text, icase);
    c.st->compiled_regexes++;
  } else if (c.st->compiled_regexes == 0) {
    bb_simple_error_msg_and_die2(c.st, "no previous regexp");
  }
  cmd->string = keep_text(c.st, repl);
  cmd->string_len = repl.size();
  // Without "&" or a backslash the replacement holds no reference to the match and can be used as
  // it stands.
  cmd->plain_repl = repl.find_first_of("&\\") == npos;
}

// One command from the cursor (past separators and comments); false at the
// end of the line.
bool compile_one(cursor &c) {
  sed_state_t *st = c.st;
  for (;;) {
    while (!c.end() && (c.cur() == ';' || is_space(c.cur()))) c.i++;
    if (c.end()) return false;
    if (c.cur() != '#') break;
    if (c.at(c.i + 1) == 'n') st->quiet++;
    while (!c.end() && c.cur() != '\n' && c.cur() != '\r') c.i++;
  }
  auto *cmd = static_cast<sed_cmd_t *>(lbuf_malloc0(st->lbuf, sizeof(sed_cmd_t)));
  if (cmd == nullptr) bb_die_oom();
  cmd->sw_eol = '\n';
  bool prev = false, zero_line = false;
  if (read_address(c, &cmd->beg_line, &cmd->beg_match, &prev)) {
    // Remembers an explicit 0, since beg_line alone cannot tell it from a missing address.
    zero_line = cmd->beg_line == 0 && cmd->beg_match == nullptr && !prev;
    if (prev) cmd->flags |= SED_CMD_BEG_PREV;
    if (c.cur() == ',') {
      c.i++;
      c.skip_blanks();
      if (c.cur() == '+' && is_digit(c.at(c.i + 1))) {
        c.i++;
        // A relative end is stored as -(N + 2), so "+0" gives -2 and "+3" gives -5, clear of 0 for
        // no end and -1 for the last line.
        cmd->end_line = -(read_number(c) + 2);
      } else if (!read_address(c, &cmd->end_line, &cmd->end_match, &prev)) {
        bb_simple_error_msg_and_die2(st, "no address after comma");
      } else if (prev) {
        cmd->flags |= SED_CMD_END_PREV;
      }
    }
  }
  // sed_reset_ranges restores the addresses from these copies.
  cmd->beg_line_orig = cmd->beg_line;
  cmd->end_line_orig = cmd->end_line;
  const bool two = cmd->end_line != 0 || cmd->end_match != nullptr || (cmd->flags & SED_CMD_END_PREV);

  c.skip_blanks();
  if (c.cur() == '!') {
    cmd->flags |= SED_CMD_INVERT;
    c.i++;
    c.skip_blanks();
  }
  if (c.end()) bb_simple_error_msg_and_die2(st, "missing command");
  char letter = c.cur();
  // strchr would find the terminating NUL in the list, so a NUL letter is refused separately.
  if (letter == '\0' || strchr(kLetters, letter) == nullptr) bb_error_msg_and_die2(st, "unsupported command %c", letter);
  cmd->cmd = letter;
  c.i++;
  // Line 0 would read as "no address" and select every line.
  if (zero_line) bb_simple_error_msg_and_die2(st, "invalid usage of line address 0");
  if (two && (letter == 'a' || letter == 'i' || letter == 'r'))
    bb_error_msg_and_die2(st, "command '%c' uses only one address", letter);

  std::string arg;
  switch (letter) {
    case 'a':
    case 'i':
    case 'c': arg = read_text(c); break;
    case 'r': arg = read_filename(c); break;
    case 'w': {
      std::string name = read_filename(c);
      cmd->sw_file = wfile_for(st, name);
      arg = name;
      break;
    }
    case ':':
    case 'b':
    case 't':
    case 'T': arg = read_label(c); break;
    case 'y': read_y(c, cmd); break;
    case 's': read_s(c, cmd); break;
    default: break;
  }
  // y and s have stored their own string; for the others it is at least an empty text, not null.
  if (letter != 'y' && letter != 's') {
    cmd->string = keep_text(st, arg);
    cmd->string_len = arg.size();
  }
  *st->cmd_tail = cmd;
  // The tail points at the last command's next link, which keeps script order. A command is linked
  // only once it is complete.
  st->cmd_tail = &cmd->next;
  return true;
}

}  // namespace

void sed_add_cmd(sed_state_t *st, const char *line) {
  std::string text;
  if (st->has_pending) {
    text = std::move(st->pending);
    st->has_pending = false;
    // An empty line ends a continuation without adding a line feed to it.
    if (line[0] != '\0') {
      text += '\n';
      text += line;
    }
  } else {
    text = line;
  }
  size_t bs = 0;
  while (bs < text.size() && text[text.size() - 1 - bs] == '\\') bs++;
  // An odd number of backslashes at the end continues the line, while an even number is made of
  // escaped backslashes. The last one is removed and the rest waits in st->pending.
  if (bs % 2 == 1 && line[0] != '\0') {
    text.pop_back();
    st->pending = std::move(text);
    st->has_pending = true;
    return;
  }
  // The cursor refers to text, which must stay unchanged until the loop ends.
  cursor c{st, text};
  while (compile_one(c)) {
  }
}

// Splits at line feeds and also passes on what follows the last one, even when that is empty,
// which then ends a pending continuation.
void sed_add_cmd_block(sed_state_t *st, const char *text) {
  for (;;) {
    const char *lf = strchr(text, '\n');
    if (lf == nullptr) {
      sed_add_cmd(st, text);
      return;
    }
    std::string line(text, (size_t)(lf - text));
    sed_add_cmd(st, line.c_str());
    text = lf + 1;
  }
}

// Returns the commands to their compiled addresses with no range open, so the script can start on
// another input.
void sed_reset_ranges(sed_state_t *st) {
  for (sed_cmd_t *c = st->cmd_head; c; c = c->next) {
    c->beg_line = c->beg_line_orig;
    c->end_line = c->end_line_orig;
    c->flags &= (uint8_t)~SED_CMD_IN_RANGE;
  }
}

// Must follow the last line, as a block may span several. A closing brace with nothing open does
// not lower the depth, so it cannot offset a later "{".
void sed_check_blocks(sed_state_t *st) {
  int depth = 0;
  for (sed_cmd_t *c = st->cmd_head; c; c = c->next) {
    if (c->cmd == '{') depth++;
    else if (c->cmd == '}' && depth > 0) depth--;
  }
  if (depth > 0) bb_simple_error_msg_and_die2(st, "unterminated {");
}
