// History keys that leave the line: the pattern search with selection by
// number (Ctrl-R, Ctrl-S, F4), the history listing (F2) and clearing (F3).
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "liblinedit/linedit_impl.h"
#include "libpal/string/str_bound.h"

namespace {

void copy_text(char *dst, size_t size, const char *src) { str_safecopy2(dst, size, src); }

// A history id is a decimal number without sign or trailing characters.
long parse_id(const char *s) {
  // strtol would accept leading blanks or a sign, so the first character must be a digit; an empty
  // text gives -1 here too.
  if (*s < '0' || *s > '9') return -1;
  errno = 0;
  char *end;
  long v = strtol(s, &end, 10);
  // 12 passes, 12a leaves a rest and is refused, and a number too big for a long sets errno.
  if (errno || *end) return -1;
  return v;
}

void show_line(lx_state_t *st, const char *text) {
  copy_text(st->buf, (size_t)st->size, text);
  st->len = st->pos = (int)strlen(st->buf);
  linedit_print(st);
}

}  // namespace

// Unless the input ends, the line is always redrawn: with the chosen entry, or with the saved text
// after a cancel, no match or a bad id.
void lx_history_search(lx_state_t *st, bool with_text) {
  copy_text(st->saved, sizeof st->saved, st->buf);
  lx_puts(" \b\n");
  char patterns[4096];
  copy_text(patterns, sizeof patterns, with_text ? st->buf : "");
  const char *selected = nullptr;
  if (linedit_edit(patterns, sizeof patterns, "Input Patterns <F1> help: ", with_text, 1)) {
    copy_text(lx_g.kill, sizeof lx_g.kill, patterns);  // the patterns, even none, replace the kill buffer
    char work[4096];
    memcpy(work, patterns, sizeof work);
    int matches = linedit_history_dump(stdout, 1, work, 0, 1);
    if (matches > 0 && !lx_g.eof) {
      char id[8] = "";
      if (matches == 1) strcpy(id, "1");
      if (linedit_edit(id, sizeof id, "Input history id: ", matches == 1, 1) && id[0]) {
        long v = parse_id(id);
        if (v <= 0 || v > matches) {
          lx_printf("Invalid history id: %s\n", id);
        } else {
          // The lookup must number the matches as the listing did, so work is filled again from
          // patterns in case the first call changed it. The result counts from one: 5 selects
          // entry 4, and 0 or less selects none.
          memcpy(work, patterns, sizeof work);
          int slot = linedit_history_dump(stdout, 1, work, (int)v, 0);
          if (slot > 0) selected = lx_history_entry((uint32_t)slot - 1);
        }
      }
    }
  }
  if (lx_g.eof) return;
  show_line(st, selected ? selected : st->saved);
}

void lx_history_show_key(lx_state_t *st) {
  if (lx_history_write() == 0) return;
  lx_puts(" \b\n");
  linedit_history_show();
  linedit_print(st);
}

void lx_history_clear_key(lx_state_t *st) {
  lx_puts(" \b\n!!! Confirm to clear history [y]: ");
  int c = linedit_getch();
  if (c < 0) return;
  // Decoding takes in an arrow key's whole sequence, which then counts as a refusal.
  if (linedit_getkey(c) == 'y') {
    lx_puts(" \b\nHistory are cleared!");
    linedit_history_clear();
    st->hist_pos = 0;
  }
  // The input can also end inside an escape sequence, after the first check passed.
  if (lx_g.eof) return;
  lx_puts(" \b\n");
  linedit_print(st);
}
