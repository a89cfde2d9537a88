// The configuration-file tokenizer: logical lines (backslash continuations
// joined), comment and empty lines skipped, tokens split at delimiters under
// the caller's rules for collapsing, trimming and a greedy last token.
#include <cstring>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

// Parsers still open. They live in the arena; an applet that dies with one
// open must not leave its stream open after the arena is emptied.
constexpr int kOpen = 16;
bb_parser_t *g_open[kOpen];

void close_leftovers() {
  for (auto &p : g_open)
    if (p) {
      if (p->fp) bb_fclose_nonstdin(p->fp);
      p = nullptr;
    }
}

void remember(bb_parser_t *p) {
  static bool hooked = bb_lbuf_on_reset(close_leftovers) == 0;
  (void)hooked;
  for (auto &slot : g_open)
    if (slot == nullptr) {
      slot = p;
      return;
    }
}

void forget(bb_parser_t *p) {
  for (auto &slot : g_open)
    if (slot == p) slot = nullptr;
}

}  // namespace

bb_parser_t *bb_config_open2(const char *path, qxfile_t *(*open_fn)(const char *path)) {
  qxfile_t *f = open_fn(path);
  if (f == nullptr) return nullptr;
  auto *p = static_cast<bb_parser_t *>(bb_xzalloc(sizeof(bb_parser_t)));
  p->fp = f;
  remember(p);
  return p;
}

bb_parser_t *bb_config_open(const char *path) { return bb_config_open2(path, bb_fopen_or_warn_stdin); }

void bb_config_close(bb_parser_t *p) {
  if (p == nullptr) return;
  forget(p);
  if (p->fp) bb_fclose_nonstdin(p->fp);
  bb_free(p->line);
  bb_free(p->nline);
  bb_free(p);
}

namespace {

// One physical line without its line feed into *buf; its length or -1.
ssize_t read_physical(bb_parser_t *p, char **buf, size_t *alloc) {
  ssize_t n = bb_getline_into(buf, alloc, p->fp);
  if (n < 0) return -1;
  p->lineno++;
  if (n > 0 && (*buf)[n - 1] == '\n') (*buf)[--n] = '\0';
  return n;
}

// The next logical line in p->line: a line ending in a backslash goes on
// with the next one.
ssize_t read_logical(bb_parser_t *p) {
  ssize_t len = read_physical(p, &p->line, &p->line_alloc);
  while (len > 0 && p->line[len - 1] == '\\') {
    p->line[--len] = '\0';
    ssize_t m = read_physical(p, &p->nline, &p->nline_alloc);
    if (m < 0) break;
    if ((size_t)(len + m + 1) > p->line_alloc) {
      p->line_alloc = (size_t)(len + m + 1);
      p->line = static_cast<char *>(bb_xrealloc(p->line, p->line_alloc));
    }
    memcpy(p->line + len, p->nline, (size_t)m + 1);
    len += m;
  }
  return len;
}

}  // namespace

int bb_config_read(bb_parser_t *p, char **tokens, uint32_t spec, const char *delims) {
  int max = (int)(spec & 0xff), min = (int)((spec >> 8) & 0xff);
  char alt = '\0';
  if (spec & BB_PARSE_ALT_COMMENTS) alt = *delims++;
  char comment = *delims ? *delims++ : '\0';
  const char *seps = delims;
  auto is_sep = [seps](char c) { return c != '\0' && strchr(seps, c) != nullptr; };
  auto is_comment = [&](char c) { return c != '\0' && (c == comment || (alt && c == alt)); };

  for (;;) {
    for (int i = 0; i < max; i++) tokens[i] = nullptr;
    if (read_logical(p) < 0) return 0;
    char *line = p->line;
    if (spec & BB_PARSE_TRIM) {
      while (is_sep(*line)) line++;
    }
    char *first = line;
    if (spec & BB_PARSE_WS_COMMENTS)
      while (*first == ' ' || *first == '\t') first++;
    if (*first == '\0' || is_comment(*first)) continue;
    if (spec & BB_PARSE_EOL_COMMENTS) {
      for (char *c = line; *c; c++)
        if (is_comment(*c)) {
          *c = '\0';
          break;
        }
    }
    if (spec & BB_PARSE_TRIM) {
      size_t n = strlen(line);
      while (n > 0 && is_sep(line[n - 1])) line[--n] = '\0';
    }
    int ntok = 0;
    char *s = line;
    while (ntok < max && *s) {
      if (ntok == max - 1 && (spec & BB_PARSE_GREEDY)) {
        tokens[ntok++] = s;  // the rest of the line
        break;
      }
      tokens[ntok++] = s;
      while (*s && !is_sep(*s)) s++;
      if (*s == '\0') break;
      *s++ = '\0';
      if (spec & BB_PARSE_COLLAPSE)
        while (is_sep(*s)) s++;
    }
    if (ntok < min) {
      if (spec & BB_PARSE_MIN_DIE)
        bb_error_msg_and_die("bad line %u: %d tokens found, %d needed", (unsigned)p->lineno, ntok, min);
      bb_error_msg("bad line %u: %d tokens found, %d needed", (unsigned)p->lineno, ntok, min);
      continue;
    }
    return ntok;
  }
}
