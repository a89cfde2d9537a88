// Internal state of the line editor shared by its files: the terminal I/O
// hooks, the process-wide editor state and the state of one edit.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>

#include "liblinedit/linedit.h"

// Everything the editor does to the outside world goes through these hooks,
// so the editing engine can be driven without a terminal (tests install
// their own with linedit_io_set; nullptr restores the terminal hooks).
struct linedit_io_t {
  int (*read_byte)(void *ctx);  // next byte, or -1 when the input has ended
  void (*write)(void *ctx, const char *data, size_t n);
  void (*flush)(void *ctx);
  bool (*is_tty)(void *ctx, int fd);
  bool (*winsize)(void *ctx, int *rows, int *cols);
  void (*raw)(void *ctx, bool on);  // on: raw mode for an edit; off: the saved mode
  void (*clear)(void *ctx);         // clear the screen
  void *ctx;
};
void linedit_io_set(const linedit_io_t *io);
const linedit_io_t &lx_io();

enum : int {
  LX_KILL_SIZE = 4096,
  LX_SAVED_SIZE = 4096,
  LX_DELIM_MAX = 63,
  LX_HISTORY_SLOTS = 256,
  LX_HISTORY_TEXT = 4096,
};

// Process-wide editor state. The kill buffer, colours and delimiters persist
// across edits; rows and cols cache the terminal size (0 = not read yet).
struct lx_global_t {
  char kill[LX_KILL_SIZE];
  uint32_t prompt_color;
  char delims[LX_DELIM_MAX + 1];
  int rows, cols;
  linedit_completion_proc_t completion;
  int paging;       // -1 off, else screen lines printed since the last pause
  bool eof;         // the standard input has ended (or a read failed)
  int raw_depth;    // nesting of edits that hold the terminal in raw mode
};
extern lx_global_t lx_g;
extern volatile sig_atomic_t lx_resize;

// One edit: the caller's buffer, the cursor and what is on the screen.
// cur_off is where the terminal cursor stands, counted in cells from the
// prompt's first column; shown is the text length last drawn.
struct lx_state_t {
  char *buf;
  int size;
  int len;
  int pos;
  const char *prompt;
  int plen;
  bool search;
  char saved[LX_SAVED_SIZE];
  uint32_t hist_pos;
  bool browsing;
  int cur_off;
  int shown;
};

// Output through the hooks.
void lx_write(const char *data, size_t n);
void lx_puts(const char *text);
void lx_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void lx_flush();
bool lx_tty(int fd);

// Drawing.
void linedit_refresh(lx_state_t *st, int mode);
void linedit_print(lx_state_t *st);
void linedit_history_copy(lx_state_t *st, const char *text);
void lx_redraw_after_resize(lx_state_t *st);

// Editing primitives on the buffer (no drawing).
bool lx_is_delim(char c);
int lx_word_forward(const char *t, int len, int pos);
int lx_word_back(const char *t, int pos);
int lx_cut_left_start(const char *t, int pos, bool to_blank);
int lx_case_word(char *t, int len, int pos, int how);  // 0 upper, 1 lower, 2 capitalise
int lx_transpose(char *t, int len, int pos);
int lx_delete_blanks(char *t, int *len, int pos);
void lx_kill_set(const char *t, int n);
bool lx_insert(lx_state_t *st, const char *text, int n);
void lx_remove(lx_state_t *st, int from, int to);

// History.
void lx_history_add(const char *line);
uint32_t lx_history_write();
const char *lx_history_entry(uint32_t index);
void lx_history_prev(lx_state_t *st);
void lx_history_next(lx_state_t *st);
void lx_history_first(lx_state_t *st);
void lx_history_last(lx_state_t *st);
void lx_history_search(lx_state_t *st, bool with_text);
void lx_history_show_key(lx_state_t *st);
void lx_history_clear_key(lx_state_t *st);

// Completion, help, paging, debug mode.
void lx_complete(lx_state_t *st, bool list_only);
void lx_help(lx_state_t *st);
void lx_debug_mode(lx_state_t *st);

// Raw mode given back for a moment inside an edit (a stop, the exit) and
// taken again; no effect outside an edit.
void lx_raw_suspend();
void lx_raw_resume();

// ---- keys and their actions ----

// What an edit does after a key.
enum class lx_step { more, accept, abandon, ended };
// Where a key acts: in every edit, or only in a line edit (not on the
// pattern line of the history search).
enum class lx_mode { any, line };

using lx_action_fn = lx_step (*)(lx_state_t *st, int key);
struct lx_key_t {
  int key;  // after linedit_key_map
  lx_action_fn action;
  lx_mode mode;
};

constexpr int ctrl(char c) { return c & 0x1f; }
constexpr int alt(char c) { return LINEDIT_KEY_ALT + c; }

// The key table (linedit_help.cpp, in the order of the F1 help).
extern const lx_key_t lx_keys[];
extern const int lx_keys_count;

// An action that is one call of the editor.
template <void (*F)(lx_state_t *)>
lx_step lx_call(lx_state_t *st, int) {
  F(st);
  return lx_step::more;
}

lx_step lx_act_clear_screen(lx_state_t *st, int key);
lx_step lx_act_stop(lx_state_t *st, int key);
lx_step lx_act_home(lx_state_t *st, int key);
lx_step lx_act_end(lx_state_t *st, int key);
lx_step lx_act_left(lx_state_t *st, int key);
lx_step lx_act_right(lx_state_t *st, int key);
lx_step lx_act_word_back(lx_state_t *st, int key);
lx_step lx_act_word_forward(lx_state_t *st, int key);
lx_step lx_act_up(lx_state_t *st, int key);
lx_step lx_act_down(lx_state_t *st, int key);
lx_step lx_act_line_up(lx_state_t *st, int key);
lx_step lx_act_line_down(lx_state_t *st, int key);
lx_step lx_act_backspace(lx_state_t *st, int key);
lx_step lx_act_delete_or_abandon(lx_state_t *st, int key);
lx_step lx_act_delete(lx_state_t *st, int key);
lx_step lx_act_case_word(lx_state_t *st, int key);
lx_step lx_act_delete_blanks(lx_state_t *st, int key);
lx_step lx_act_transpose(lx_state_t *st, int key);
lx_step lx_act_empty(lx_state_t *st, int key);
lx_step lx_act_cut_to_end(lx_state_t *st, int key);
lx_step lx_act_cut_to_start(lx_state_t *st, int key);
lx_step lx_act_cut_line(lx_state_t *st, int key);
lx_step lx_act_cut_word_left(lx_state_t *st, int key);
lx_step lx_act_cut_to_blank(lx_state_t *st, int key);
lx_step lx_act_cut_word_right(lx_state_t *st, int key);
lx_step lx_act_paste(lx_state_t *st, int key);
lx_step lx_act_complete(lx_state_t *st, int key);
lx_step lx_act_list(lx_state_t *st, int key);
lx_step lx_act_search(lx_state_t *st, int key);
lx_step lx_act_search_line(lx_state_t *st, int key);
lx_step lx_act_accept(lx_state_t *st, int key);
lx_step lx_act_abandon(lx_state_t *st, int key);
lx_step lx_act_exit(lx_state_t *st, int key);

// The help texts, one line each.
extern const char *const lx_main_help[];
extern const int lx_main_help_lines;
extern const char *const lx_search_help[];
extern const int lx_search_help_lines;
