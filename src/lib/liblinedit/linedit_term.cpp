// Terminal side of the line editor: the I/O hooks over the standard
// descriptors, raw mode, byte reads, screen size, cursor and colour codes.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "liblinedit/linedit_impl.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_system.h"
#include "libpal/os/posix/os_term.h"

lx_global_t lx_g = {};
volatile sig_atomic_t lx_resize = 0;

// ---- terminal hooks -------------------------------------------------------

// Raw for the editor: every key (Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-V, Ctrl-Z
// included) reaches it; the terminal layer gives the mode back at exit and
// on a crash while an edit holds it.
static void tty_raw(void *, bool on) {
  if (on) {
    if (os_term_raw_enter(0, OS_TERM_KEYS) != 0) perror("tcsetattr");
  } else if (os_term_raw_depth() > 0) {
    if (os_term_raw_leave() != 0) perror("tcsetattr");
  }
}

enum { LX_READ_INTR = OS_TERM_READ_INTR };

static int tty_read_byte(void *) { return os_term_read_byte(0); }

static void tty_write(void *, const char *data, size_t n) { fwrite(data, 1, n, stdout); }
static void tty_flush(void *) { fflush(stdout); }
static bool tty_is_tty(void *, int fd) { return os_term_isatty(fd); }
static bool tty_winsize(void *, int *rows, int *cols) { return os_term_winsize(1, rows, cols) == 0; }

// "clear" runs with the terminal in its normal mode; when the command is
// missing the two ANSI codes do the same.
static void tty_clear(void *) {
  fflush(stdout);
  bool raw = lx_g.raw_depth > 0;
  if (raw) tty_raw(nullptr, false);
  int r = os_system1("clear");
  if (raw) tty_raw(nullptr, true);
  if (r != 0) {
    fputs("\033[H\033[2J", stdout);
    fflush(stdout);
  }
}

static const linedit_io_t g_tty_io = {
    .read_byte = tty_read_byte, .write = tty_write, .flush = tty_flush,
    .is_tty = tty_is_tty, .winsize = tty_winsize,
    .raw = tty_raw, .clear = tty_clear,
    .ctx = nullptr,
};
static linedit_io_t g_io = g_tty_io;

void linedit_io_set(const linedit_io_t *io) { g_io = io ? *io : g_tty_io; }
const linedit_io_t &lx_io() { return g_io; }

// ---- output ---------------------------------------------------------------

void lx_write(const char *data, size_t n) {
  if (n) g_io.write(g_io.ctx, data, n);
}
void lx_puts(const char *text) { lx_write(text, strlen(text)); }
void lx_printf(const char *fmt, ...) {
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if ((size_t)n < sizeof small) {
    lx_write(small, (size_t)n);
    return;
  }
  os_unique_ptr<char> big(static_cast<char *>(os_malloc((size_t)n + 1)));
  if (!big) return;
  va_start(ap, fmt);
  vsnprintf(big.get(), (size_t)n + 1, fmt, ap);
  va_end(ap);
  lx_write(big.get(), (size_t)n);
}
void lx_flush() { g_io.flush(g_io.ctx); }
bool lx_tty(int fd) { return g_io.is_tty(g_io.ctx, fd); }

// ---- bytes and keys -------------------------------------------------------

// Outside an edit the terminal is switched to raw mode around this one read;
// inside an edit it is already raw. A read interrupted by a signal is retried.
int linedit_getch() {
  lx_flush();
  bool own_raw = lx_g.raw_depth == 0 && lx_tty(0);
  if (own_raw) g_io.raw(g_io.ctx, true);
  int c;
  do {
    c = g_io.read_byte(g_io.ctx);
  } while (c == LX_READ_INTR);
  if (own_raw) g_io.raw(g_io.ctx, false);
  if (c < 0) lx_g.eof = true;
  return c;
}

// ---- screen ---------------------------------------------------------------

void linedit_screen_get(int *rows, int *cols) {
  int r = 0, c = 0;
  if (!g_io.winsize(g_io.ctx, &r, &c)) r = c = 0;
  if (r <= 1) r = 24;
  if (c <= 1) c = 160;
  lx_g.rows = r;
  lx_g.cols = c;
  if (rows) *rows = r;
  if (cols) *cols = c;
}

void linedit_screen_clear() { g_io.clear(g_io.ctx); }

void linedit_cursor_move(int rows, int cols) {
  if (cols > 0) lx_printf("\033[%dC", cols);
  if (cols < 0) lx_printf("\033[%dD", -cols);
  if (rows > 0) lx_printf("\033[%dB", rows);
  if (rows < 0) lx_printf("\033[%dA", -rows);
}

void linedit_cursor_set(int row, int col) { lx_printf("\033[%d;%dH", row + 1, col + 1); }

int linedit_cursor_get(int *row, int *col) {
  lx_puts("\033[6n");
  char reply[32];
  int n = 0;
  while (n < 31) {
    int c = linedit_getch();
    if (c < 0) break;
    reply[n++] = (char)c;
    if (c == 'R') break;
  }
  reply[n] = 0;
  int r, c;
  if (sscanf(reply, "\033[%d;%dR", &r, &c) != 2) return -1;
  if (row) *row = r - 1;
  if (col) *col = c - 1;
  return 0;
}

void linedit_cursor_hide(int hide) { lx_printf("\033[?25%c", hide ? 'l' : 'h'); }

// ---- colours, delimiters, signals ----------------------------------------

// Colour word: bits 0-6 foreground 1..8 (bit 7 bright), bits 8-14 background
// 1..8 (bit 15 bright), bit 16 underline. Only a terminal gets the codes.
void linedit_color_set(uint32_t color) {
  if (!lx_tty(1)) return;
  char b[48];
  int n = snprintf(b, sizeof b, "\033[m");
  unsigned fg = color & 0x7f, bg = (color >> 8) & 0x7f;
  if (fg >= 1 && fg <= 8) n += snprintf(b + n, sizeof b - n, "\033[%um", ((color & 0x80) ? 89 : 29) + fg);
  if (bg >= 1 && bg <= 8) n += snprintf(b + n, sizeof b - n, "\033[%um", ((color & 0x8000) ? 99 : 39) + bg);
  if (color & 0x10000) n += snprintf(b + n, sizeof b - n, "\033[4m");
  lx_write(b, (size_t)n);
}

void linedit_prompt_color_set(uint32_t color) { lx_g.prompt_color = color; }

static constexpr char kDefaultDelims[] = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
static_assert(sizeof kDefaultDelims - 1 == 33, "the blank and the 32 punctuation characters");

static bool g_delims_set = false;

void linedit_delimiter_set(const char *text) {
  if (!text) text = kDefaultDelims;
  snprintf(lx_g.delims, sizeof lx_g.delims, "%s", text);
  g_delims_set = true;
}

bool lx_is_delim(char c) {
  if (c == 0) return true;  // the end of the text ends a word
  if (!g_delims_set) linedit_delimiter_set(nullptr);
  return strchr(lx_g.delims, c) != nullptr;
}

void linedit_winch_event(int) { lx_resize = 1; }

bool linedit_input_ended() { return lx_g.eof; }
