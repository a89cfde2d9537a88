// Drawing of the prompt and the line: the text is laid out on screen lines
// of the terminal's width and the cursor is placed with relative moves only.
#include <cstring>

#include "liblinedit/linedit_impl.h"
#include "libpal/string/str_bound.h"

// Moves the terminal cursor between two cell offsets of the laid-out line.
static void move_between(int from, int to) {
  int cols = lx_g.cols;
  linedit_cursor_move(to / cols - from / cols, to % cols - from % cols);
}

static void write_blanks(int n) {
  static const char blanks[] = "                                                                ";
  while (n > 0) {
    int k = n < (int)sizeof blanks - 1 ? n : (int)sizeof blanks - 1;
    lx_write(blanks, (size_t)k);
    n -= k;
  }
}

// Mode 0 moves the cursor only. Mode 1 writes the prompt and the whole text;
// mode n >= 2 writes the text from position n - 1 on. What is left of a
// longer text drawn before is overwritten with blanks. A write that ends
// exactly at the right margin is followed by a newline, so the terminal
// cursor never waits in the margin and offsets map to cells one to one.
void linedit_refresh(lx_state_t *st, int mode) {
  if (mode <= 0) {
    if (lx_g.cols <= 0) linedit_screen_get(nullptr, nullptr);
    move_between(st->cur_off, st->plen + st->pos);
    st->cur_off = st->plen + st->pos;
    return;
  }
  linedit_screen_get(nullptr, nullptr);
  int cols = lx_g.cols;
  int from = mode - 1;
  if (from > st->len) from = st->len;
  int wrote = 0;
  if (mode == 1) {
    linedit_cursor_move(-(st->cur_off / cols), 0);
    lx_write("\r", 1);
    if (st->plen) {
      if (lx_g.prompt_color) linedit_color_set(lx_g.prompt_color);
      lx_write(st->prompt, (size_t)st->plen);
      if (lx_g.prompt_color) linedit_color_set(0);
      wrote += st->plen;
    }
  } else {
    move_between(st->cur_off, st->plen + from);
  }
  lx_write(st->buf + from, (size_t)(st->len - from));
  wrote += st->len - from;
  int end = st->plen + st->len;
  if (st->shown > st->len) {
    write_blanks(st->shown - st->len);
    wrote += st->shown - st->len;
    end = st->plen + st->shown;
  }
  if (wrote > 0 && end % cols == 0) lx_write("\n", 1);
  st->shown = st->len;
  int target = st->plen + st->pos;
  if (target / cols == end / cols) {
    linedit_cursor_move(0, target % cols - end % cols);
  } else {
    lx_write("\r", 1);
    linedit_cursor_move(target / cols - end / cols, target % cols);
  }
  st->cur_off = target;
}

// Prints the prompt and the text from the start of a fresh screen line.
void linedit_print(lx_state_t *st) {
  st->cur_off = 0;
  st->shown = 0;
  linedit_refresh(st, 1);
}

// Replaces the text by a history line and shows it with the cursor at its end.
void linedit_history_copy(lx_state_t *st, const char *text) {
  st->len = st->pos = str_safecopy_len(st->buf, text, (size_t)st->size);
  linedit_refresh(st, 1);
}

// After a change of the window size: back to the line's first cell (with the
// old width), clear to the end of the screen and draw everything again.
void lx_redraw_after_resize(lx_state_t *st) {
  lx_resize = 0;
  if (lx_g.cols > 0) linedit_cursor_move(-(st->cur_off / lx_g.cols), 0);
  lx_write("\r\033[J", 4);
  linedit_print(st);
}
