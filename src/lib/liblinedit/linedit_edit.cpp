// The edit loop: reads keys, performs their actions on the line and draws,
// with the terminal in raw mode from the prompt until the line is delivered.
#include <cstring>

#include "liblinedit/linedit_impl.h"
#include "libpal/os/posix/os_term.h"
#include "libpal/string/str_bound.h"

namespace {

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

// A key's action from the table; a printable key inserts itself. A line-only
// key does nothing in the history search.
lx_step perform(lx_state_t *st, int key) {
  if (key >= 32 && key < 127) {
    int at = st->pos;
    char c = (char)key;
    if (lx_insert(st, &c, 1)) linedit_refresh(st, at + 1);
    st->browsing = false;
    return lx_step::more;
  }
  for (int i = 0; i < lx_keys_count; i++) {
    const lx_key_t &k = lx_keys[i];
    if (k.key != key) continue;
    if (k.mode == lx_mode::line && st->search) break;
    lx_step s = k.action(st, key);
    if (s != lx_step::more) return s;
    break;
  }
  return lx_g.eof ? lx_step::ended : lx_step::more;
}

}  // namespace

void lx_raw_suspend() {
  if (lx_g.raw_depth > 0) lx_io().raw(lx_io().ctx, false);
}
void lx_raw_resume() {
  if (lx_g.raw_depth > 0) lx_io().raw(lx_io().ctx, true);
}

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
  lx_step s;
  {
    raw_session raw;
    linedit_print(&st);
    if (outer) os_term_winch_hook(linedit_winch_event);
    lx_resize = 0;
    do {
      int key = read_key(&st);
      if (key == LINEDIT_KEY_EOF) {
        s = lx_step::ended;
        break;
      }
      if (lx_resize) lx_redraw_after_resize(&st);
      s = perform(&st, key);
      lx_flush();
    } while (s == lx_step::more);
  }
  if (outer) os_term_winch_unhook();
  if (s != lx_step::accept) return nullptr;
  if (st.len > 0 && buf[st.len - 1] == ' ') st.len--;
  buf[st.len] = 0;
  if (!st.search) lx_history_add(buf);
  return buf;
}
