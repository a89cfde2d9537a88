// Line editor: reads one line from the terminal with emacs-style editing,
// history with recall and pattern search, completion and paged listings.
//
// Uses: the platform layer (libpal: the terminal is os_term) and the log call
// of liblog/log2.h. The shell's completion lives in the shell (libsh).
// Unit tests: tests/unit/liblinedit/ over a fake terminal; the pty tests in
// tests/py/test_linedit.py drive the real one.
#pragma once
#include <cstdint>
#include <cstdio>

// Key codes returned by linedit_getkey: 0..255 are plain bytes; Alt-x of a
// plain byte x is LINEDIT_KEY_ALT + x; the named keys follow.
enum : int {
  LINEDIT_KEY_NONE = -2,  // an escape sequence that names no key
  LINEDIT_KEY_EOF = -1,   // the input has ended
  LINEDIT_KEY_ALT = 0x100,
  LINEDIT_KEY_F1 = 0x200,
  LINEDIT_KEY_F2,
  LINEDIT_KEY_F3,
  LINEDIT_KEY_F4,
  LINEDIT_KEY_UP,
  LINEDIT_KEY_DOWN,
  LINEDIT_KEY_RIGHT,
  LINEDIT_KEY_LEFT,
  LINEDIT_KEY_HOME,
  LINEDIT_KEY_END,
  LINEDIT_KEY_INSERT,
  LINEDIT_KEY_DELETE,
  LINEDIT_KEY_PGUP,
  LINEDIT_KEY_PGDN,
  LINEDIT_KEY_ALT_UP,
  LINEDIT_KEY_ALT_DOWN,
  LINEDIT_KEY_ALT_RIGHT,
  LINEDIT_KEY_ALT_LEFT,
  LINEDIT_KEY_ALT_END,
  LINEDIT_KEY_ALT_HOME,
  LINEDIT_KEY_ALT_DELETE,
  LINEDIT_KEY_ALT_BACKSPACE,
  LINEDIT_KEY_CTRL_UP,
  LINEDIT_KEY_CTRL_DOWN,
  LINEDIT_KEY_CTRL_RIGHT,
  LINEDIT_KEY_CTRL_LEFT,
  LINEDIT_KEY_CTRL_END,
  LINEDIT_KEY_CTRL_HOME,
  LINEDIT_KEY_CTRL_DELETE,
  LINEDIT_KEY_ESC_DIGIT,  // ESC [ d y: the digit d + this code; no action
};

// Completion list that the application's callback fills for one request.
enum : int { LINEDIT_COMPLETION_MAX = 1024 };
struct linedit_completion_t {
  int count;
  char word[LINEDIT_COMPLETION_MAX][64];
  uint32_t word_color[LINEDIT_COMPLETION_MAX];
  char help[LINEDIT_COMPLETION_MAX][256];
  uint32_t help_color[LINEDIT_COMPLETION_MAX];
  char hint[128];
  uint32_t hint_color;
};
using linedit_completion_proc_t = void (*)(const char *text, linedit_completion_t *list);

// Reading lines. None (nullptr) means the line was abandoned (Ctrl-D on an
// empty text, Ctrl-G) or the input has ended; linedit_input_ended() tells.
char *linedit_readline(const char *prompt, char *buf, int size);
char *linedit_readline2(const char *prompt, char *buf, int size);
char *linedit_readline_internal(const char *prompt, char *buf, int size, int keep);
char *linedit_edit(char *buf, int size, const char *prompt, int keep, int search_mode);
bool linedit_input_ended();

// Keys and terminal.
int linedit_getch();
int linedit_getkey(int first);
int linedit_key_map(int key);
void linedit_screen_get(int *rows, int *cols);
void linedit_screen_clear();
void linedit_cursor_move(int rows, int cols);
void linedit_cursor_set(int row, int col);
int linedit_cursor_get(int *row, int *col);
void linedit_cursor_hide(int hide);
void linedit_color_set(uint32_t color);
void linedit_prompt_color_set(uint32_t color);
void linedit_delimiter_set(const char *text);
void linedit_winch_event(int sig);

// History.
void linedit_history_clear();
int linedit_history_load(const char *path);
int linedit_history_save(const char *path);
int linedit_history_dump(FILE *stream, int numbered, char *patterns, int count, int paging);
void linedit_history_show();
bool linedit_match_patterns(const char *text, char **patterns, int n);
void linedit_str_lower(char *text);

// Completion.
void linedit_completion_register(linedit_completion_proc_t proc);
int linedit_completion_add_color(linedit_completion_t *list, const char *word, uint32_t color, const char *help,
                                 uint32_t help_color);
int linedit_completion_add(linedit_completion_t *list, const char *word, const char *help);
void linedit_hints_set_color(linedit_completion_t *list, const char *text, uint32_t color);
void linedit_hints_set(linedit_completion_t *list, const char *text);

// Paging of long listings.
bool linedit_paging_set(bool on);
bool linedit_paging_check(int width);
