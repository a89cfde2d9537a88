// The edit loop: reads keys, performs their actions on the line and draws,
// with the terminal in raw mode from the prompt until the line is delivered.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "liblinedit/linedit_impl.h"
#include "libpal/os/posix/os_term.h"
#include "libpal/string/str_bound.h"

namespace {

enum class step { more, accept, abandon, ended };

// Raw mode is held from the prompt until the line is delivered, so typed-ahead
// and pasted bytes are neither echoed by the terminal nor turned into signals.
// Nested edits (the history search) share the outer edit's raw mode.
struct raw_session {
  raw_session() {
    if (lx_g.raw_depth++ == 0) lx_io().raw(lx_io().ctx, true);
  }
  ~raw_session() {
    if (--lx_g.raw_depth == 0) lx_io().raw(lx_io().ctx, false);
  }
  raw_session(const raw_session &) = delete;
  raw_session &operator=(const raw_session &) = delete;
};

void raw_suspend() {
  if (lx_g.raw_depth > 0) lx_io().raw(lx_io().ctx, false);
}
void raw_resume() {
  if (lx_g.raw_depth > 0) lx_io().raw(lx_io().ctx, true);
}

// The next key of an edit. While it waits, a window-size change redraws the
// line at once; end of input gives LINEDIT_KEY_EOF.
int read_key(lx_state_t *st) {
  const linedit_io_t &io = lx_io();
  lx_flush();
  int c;
  for (;;) {
    c = io.read_byte(io.ctx);
    if (c >= 0) break;
    if (c == -1) {
      lx_g.eof = true;
      return LINEDIT_KEY_EOF;
    }
    if (lx_resize) {
      lx_redraw_after_resize(st);
      lx_flush();
    }
  }
  int k = linedit_getkey(c);
  return k == LINEDIT_KEY_EOF ? k : linedit_key_map(k);
}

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

void stop_process(lx_state_t *st) {
  lx_flush();
  raw_suspend();
  os_term_stop_self();
  raw_resume();
  linedit_print(st);
}

step perform(lx_state_t *st, int key) {
  char *t = st->buf;
  const bool hist = !st->search;  // history, search and completion keys
  if (key >= 32 && key < 127) {
    int at = st->pos;
    char c = (char)key;
    if (lx_insert(st, &c, 1)) redraw_from(st, at);
    st->browsing = false;
    return step::more;
  }
  switch (key) {
    case 1: case LINEDIT_KEY_HOME: move_to(st, 0); break;
    case 5: case LINEDIT_KEY_END: move_to(st, st->len); break;
    case 2: case LINEDIT_KEY_LEFT:
      if (st->pos > 0) move_to(st, st->pos - 1);
      break;
    case 6: case LINEDIT_KEY_RIGHT:
      if (st->pos < st->len) move_to(st, st->pos + 1);
      break;
    case LINEDIT_KEY_UP:
      if ((st->pos == st->len || !screen_line(st, true)) && hist) lx_history_prev(st);
      break;
    case LINEDIT_KEY_DOWN:
      if ((st->pos == st->len || !screen_line(st, false)) && hist) lx_history_next(st);
      break;
    case LINEDIT_KEY_ALT_UP: screen_line(st, true); break;
    case LINEDIT_KEY_ALT_DOWN: screen_line(st, false); break;
    case LINEDIT_KEY_ALT + 'B': case LINEDIT_KEY_ALT + 'b': case LINEDIT_KEY_ALT_LEFT:
      move_to(st, lx_word_back(t, st->pos));
      break;
    case LINEDIT_KEY_ALT + 'F': case LINEDIT_KEY_ALT + 'f': case LINEDIT_KEY_ALT_RIGHT:
      move_to(st, lx_word_forward(t, st->len, st->pos));
      break;
    case 12:
      lx_flush();
      linedit_screen_clear();
      linedit_print(st);
      break;
    case 8:
      if (st->pos > 0) {
        lx_remove(st, st->pos - 1, st->pos);
        redraw_from(st, st->pos);
      }
      break;
    case 4:
      if (st->len == 0) {
        lx_puts(" \b\n");
        return step::abandon;
      }
      [[fallthrough]];
    case LINEDIT_KEY_DELETE:
      if (st->pos < st->len) {
        lx_remove(st, st->pos, st->pos + 1);
        redraw_from(st, st->pos);
      }
      break;
    case LINEDIT_KEY_ALT + 'U': case LINEDIT_KEY_ALT + 'u':
    case LINEDIT_KEY_ALT + 'L': case LINEDIT_KEY_ALT + 'l':
    case LINEDIT_KEY_ALT + 'C': case LINEDIT_KEY_ALT + 'c': {
      int c = (key - LINEDIT_KEY_ALT) | 0x20;
      int at = st->pos;
      st->pos = lx_case_word(t, st->len, st->pos, c == 'u' ? 0 : c == 'l' ? 1 : 2);
      redraw_from(st, at);
      break;
    }
    case LINEDIT_KEY_ALT + '\\': {
      int at = lx_delete_blanks(t, &st->len, st->pos);
      st->pos = at;
      redraw_from(st, at);
      break;
    }
    case 20:
      if (st->pos > 0) {
        int at = st->pos >= 2 ? st->pos - 2 : 0;
        st->pos = lx_transpose(t, st->len, st->pos);
        redraw_from(st, at);
      }
      break;
    case 11: case LINEDIT_KEY_ALT_END: cut(st, st->pos, st->len); break;
    case 21: case LINEDIT_KEY_ALT_HOME: cut(st, 0, st->pos); break;
    case 24: cut(st, 0, st->len); break;
    case LINEDIT_KEY_ALT_BACKSPACE: case 31: cut(st, lx_cut_left_start(t, st->pos, false), st->pos); break;
    case 23: cut(st, lx_cut_left_start(t, st->pos, true), st->pos); break;
    case LINEDIT_KEY_ALT + 'D': case LINEDIT_KEY_ALT + 'd': case LINEDIT_KEY_ALT_DELETE:
      cut(st, st->pos, lx_word_forward(t, st->len, st->pos));
      break;
    case 25: case 22: case LINEDIT_KEY_INSERT: {
      int at = st->pos;
      if (lx_insert(st, lx_g.kill, (int)strlen(lx_g.kill))) redraw_from(st, at);
      break;
    }
    case 9: if (hist) lx_complete(st, false); break;
    case LINEDIT_KEY_ALT + '=': case LINEDIT_KEY_ALT + '?': if (hist) lx_complete(st, true); break;
    case 16: if (hist) lx_history_prev(st); break;
    case 14: if (hist) lx_history_next(st); break;
    case LINEDIT_KEY_ALT + '<': case LINEDIT_KEY_PGUP: if (hist) lx_history_first(st); break;
    case LINEDIT_KEY_ALT + '>': case LINEDIT_KEY_PGDN: if (hist) lx_history_last(st); break;
    case 18: case 19: if (hist) lx_history_search(st, false); break;
    case LINEDIT_KEY_F4: if (hist) lx_history_search(st, true); break;
    case LINEDIT_KEY_F1: lx_help(st); break;
    case LINEDIT_KEY_F2: if (hist) lx_history_show_key(st); break;
    case LINEDIT_KEY_F3: if (hist) lx_history_clear_key(st); break;
    case 10: case 13:
      finish_line(st);
      return step::accept;
    case 3:
      lx_flush();
      raw_suspend();
      exit(1);
    case 7:
      finish_line(st);
      t[0] = 0;
      st->len = st->pos = 0;
      errno = EAGAIN;
      return step::abandon;
    case LINEDIT_KEY_ALT + 'R': case LINEDIT_KEY_ALT + 'r':
      t[0] = 0;
      st->len = st->pos = 0;
      redraw_from(st, 0);
      break;
    case 26: stop_process(st); break;
    case 30: lx_debug_mode(st); break;
    default: break;
  }
  return lx_g.eof ? step::ended : step::more;
}

}  // namespace

// The window-size handler is set while edits run (restarting other calls,
// so that no write to the terminal is cut short); the key wait still wakes
// at once to redraw. After the edit the previous disposition is back.
char *linedit_edit(char *buf, int size, const char *prompt, int keep, int search_mode) {
  if (!buf || size < 2) return nullptr;
  lx_state_t st = {};
  st.buf = buf;
  st.size = size;
  st.prompt = prompt ? prompt : "";
  st.plen = (int)strlen(st.prompt);
  st.search = search_mode != 0;
  st.hist_pos = lx_history_write();
  if (keep) {
    st.len = st.pos = (int)strnlen(buf, (size_t)size - 1);
    buf[st.len] = 0;
    str_safecopy2(st.saved, sizeof st.saved, buf);
  } else {
    buf[0] = 0;
  }
  lx_g.eof = false;
  bool outer = lx_g.raw_depth == 0;
  step s;
  {
    raw_session raw;
    linedit_print(&st);
    if (outer) os_term_winch_hook(linedit_winch_event);
    lx_resize = 0;
    do {
      int key = read_key(&st);
      if (key == LINEDIT_KEY_EOF) {
        s = step::ended;
        break;
      }
      if (lx_resize) lx_redraw_after_resize(&st);
      s = perform(&st, key);
      lx_flush();
    } while (s == step::more);
  }
  if (outer) os_term_winch_unhook();
  if (s != step::accept) return nullptr;
  if (st.len > 0 && buf[st.len - 1] == ' ') st.len--;
  buf[st.len] = 0;
  if (!st.search) lx_history_add(buf);
  return buf;
}
