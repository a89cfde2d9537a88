// The actions of the edit keys: each works on the line and draws what
// changed; the key table beside the F1 help says which key runs which.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "liblinedit/linedit_impl.h"
#include "libpal/os/posix/os_term.h"

namespace {

void redraw_from(lx_state_t *st, int index) { linedit_refresh(st, index + 1); }

void move_to(lx_state_t *st, int pos) {
  st->pos = pos;
  linedit_refresh(st, 0);
}

void cut(lx_state_t *st, int from, int to) {
  if (to <= from) return;
  lx_kill_set(st->buf + from, to - from);
  lx_remove(st, from, to);
  redraw_from(st, from);
}

void finish_line(lx_state_t *st) {
  move_to(st, st->len);
  lx_puts(" \b\n");
}

// One screen line up or down inside a text that spans several; false when
// the cursor is already on the first (up) or last (down) screen line.
bool screen_line(lx_state_t *st, bool up) {
  int cols = lx_g.cols > 0 ? lx_g.cols : 160;
  int off = st->plen + st->pos;
  if (up) {
    if (off / cols == 0) return false;
    int p = st->pos - cols;
    move_to(st, p < 0 ? 0 : p);
  } else {
    if (off / cols == (st->plen + st->len) / cols) return false;
    int p = st->pos + cols;
    move_to(st, p > st->len ? st->len : p);
  }
  return true;
}

void delete_under(lx_state_t *st) {
  if (st->pos < st->len) {
    lx_remove(st, st->pos, st->pos + 1);
    redraw_from(st, st->pos);
  }
}

void empty_line(lx_state_t *st) {
  st->buf[0] = 0;
  st->len = st->pos = 0;
}

constexpr lx_step more = lx_step::more;

}  // namespace

// ---- misc ----
lx_step lx_act_clear_screen(lx_state_t *st, int) {
  lx_flush();
  linedit_screen_clear();
  linedit_print(st);
  return more;
}

lx_step lx_act_stop(lx_state_t *st, int) {
  lx_flush();
  lx_raw_suspend();
  os_term_stop_self();
  lx_raw_resume();
  linedit_print(st);
  return more;
}

// ---- move ----
lx_step lx_act_home(lx_state_t *st, int) {
  move_to(st, 0);
  return more;
}
lx_step lx_act_end(lx_state_t *st, int) {
  move_to(st, st->len);
  return more;
}
lx_step lx_act_left(lx_state_t *st, int) {
  if (st->pos > 0) move_to(st, st->pos - 1);
  return more;
}
lx_step lx_act_right(lx_state_t *st, int) {
  if (st->pos < st->len) move_to(st, st->pos + 1);
  return more;
}
lx_step lx_act_word_back(lx_state_t *st, int) {
  move_to(st, lx_word_back(st->buf, st->pos));
  return more;
}
lx_step lx_act_word_forward(lx_state_t *st, int) {
  move_to(st, lx_word_forward(st->buf, st->len, st->pos));
  return more;
}
// Up and Down move between the screen lines of a long line and reach the
// history from its first and last (not in the history search).
lx_step lx_act_up(lx_state_t *st, int) {
  if ((st->pos == st->len || !screen_line(st, true)) && !st->search) lx_history_prev(st);
  return more;
}
lx_step lx_act_down(lx_state_t *st, int) {
  if ((st->pos == st->len || !screen_line(st, false)) && !st->search) lx_history_next(st);
  return more;
}
lx_step lx_act_line_up(lx_state_t *st, int) {
  screen_line(st, true);
  return more;
}
lx_step lx_act_line_down(lx_state_t *st, int) {
  screen_line(st, false);
  return more;
}

// ---- edit ----
lx_step lx_act_backspace(lx_state_t *st, int) {
  if (st->pos > 0) {
    lx_remove(st, st->pos - 1, st->pos);
    redraw_from(st, st->pos);
  }
  return more;
}
// Ctrl-D on an empty line abandons it; elsewhere it is Delete.
lx_step lx_act_delete_or_abandon(lx_state_t *st, int) {
  if (st->len == 0) {
    lx_puts(" \b\n");
    return lx_step::abandon;
  }
  delete_under(st);
  return more;
}
lx_step lx_act_delete(lx_state_t *st, int) {
  delete_under(st);
  return more;
}
// Alt-U, Alt-L, Alt-C in either case: upper, lower, capitalise.
lx_step lx_act_case_word(lx_state_t *st, int key) {
  int c = (key - LINEDIT_KEY_ALT) | 0x20;
  int at = st->pos;
  st->pos = lx_case_word(st->buf, st->len, st->pos, c == 'u' ? 0 : c == 'l' ? 1 : 2);
  redraw_from(st, at);
  return more;
}
lx_step lx_act_delete_blanks(lx_state_t *st, int) {
  int at = lx_delete_blanks(st->buf, &st->len, st->pos);
  st->pos = at;
  redraw_from(st, at);
  return more;
}
lx_step lx_act_transpose(lx_state_t *st, int) {
  if (st->pos > 0) {
    int at = st->pos >= 2 ? st->pos - 2 : 0;
    st->pos = lx_transpose(st->buf, st->len, st->pos);
    redraw_from(st, at);
  }
  return more;
}
lx_step lx_act_empty(lx_state_t *st, int) {
  empty_line(st);
  redraw_from(st, 0);
  return more;
}

// ---- cut and paste ----
lx_step lx_act_cut_to_end(lx_state_t *st, int) {
  cut(st, st->pos, st->len);
  return more;
}
lx_step lx_act_cut_to_start(lx_state_t *st, int) {
  cut(st, 0, st->pos);
  return more;
}
lx_step lx_act_cut_line(lx_state_t *st, int) {
  cut(st, 0, st->len);
  return more;
}
lx_step lx_act_cut_word_left(lx_state_t *st, int) {
  cut(st, lx_cut_left_start(st->buf, st->pos, false), st->pos);
  return more;
}
lx_step lx_act_cut_to_blank(lx_state_t *st, int) {
  cut(st, lx_cut_left_start(st->buf, st->pos, true), st->pos);
  return more;
}
lx_step lx_act_cut_word_right(lx_state_t *st, int) {
  cut(st, st->pos, lx_word_forward(st->buf, st->len, st->pos));
  return more;
}
lx_step lx_act_paste(lx_state_t *st, int) {
  int at = st->pos;
  if (lx_insert(st, lx_g.kill, (int)strlen(lx_g.kill))) redraw_from(st, at);
  return more;
}

// ---- complete, history ----
lx_step lx_act_complete(lx_state_t *st, int) {
  lx_complete(st, false);
  return more;
}
lx_step lx_act_list(lx_state_t *st, int) {
  lx_complete(st, true);
  return more;
}
lx_step lx_act_search(lx_state_t *st, int) {
  lx_history_search(st, false);
  return more;
}
lx_step lx_act_search_line(lx_state_t *st, int) {
  lx_history_search(st, true);
  return more;
}

// ---- control ----
lx_step lx_act_accept(lx_state_t *st, int) {
  finish_line(st);
  return lx_step::accept;
}
lx_step lx_act_abandon(lx_state_t *st, int) {
  finish_line(st);
  empty_line(st);
  errno = EAGAIN;
  return lx_step::abandon;
}
[[noreturn]] static void exit_now() {
  lx_flush();
  lx_raw_suspend();
  exit(1);
}
lx_step lx_act_exit(lx_state_t *, int) { exit_now(); }
