// Paging of the editor's long listings (a pause after each screenful), the
// F1 help screens and the keyboard debug mode.
#include <cstring>

#include "liblinedit/linedit_impl.h"

namespace {
constexpr char kMore[] = "*** Press <Space> or <Enter> to continue . . .";
constexpr int kMoreLen = sizeof kMore - 1;
static_assert(kMoreLen == 46, "the paging prompt is 46 characters");
}  // namespace

bool linedit_paging_set(bool on) {
  bool was = lx_g.paging >= 0;
  lx_g.paging = on ? 0 : -1;
  return was;
}

// The counter runs on across listings: only a pause and linedit_paging_set
// start it again.
bool linedit_paging_check(int width) {
  if (lx_g.paging < 0 || !lx_tty(0) || !lx_tty(1)) return false;
  int rows, cols;
  linedit_screen_get(&rows, &cols);
  lx_g.paging += (width + cols - 1) / cols;
  if (lx_g.paging < rows - 1) return false;
  lx_puts(kMore);
  int c = linedit_getch();
  int key = c < 0 ? c : linedit_getkey(c);
  if (key == 0) {
    c = linedit_getch();
    key = c < 0 ? c : linedit_getkey(c);
  }
  char erase[3 * kMoreLen];
  memset(erase, '\b', kMoreLen);
  memset(erase + kMoreLen, ' ', kMoreLen);
  memset(erase + 2 * kMoreLen, '\b', kMoreLen);
  lx_write(erase, sizeof erase);
  lx_g.paging = 0;
  return !(key == ' ' || key == '\n' || key == '\r');
}

void lx_help(lx_state_t *st) {
  const char *const *lines = st->search ? lx_search_help : lx_main_help;
  int n = st->search ? lx_search_help_lines : lx_main_help_lines;
  lx_puts(" \b\n");
  for (int i = 0; i < n; i++) {
    lx_puts(lines[i]);
    lx_write("\n", 1);
    if (linedit_paging_check((int)strlen(lines[i]))) break;
  }
  if (!lx_g.eof) linedit_print(st);
}

void lx_debug_mode(lx_state_t *st) {
  lx_puts(" \b\nEnter keyboard debug mode, <Ctrl-C> to exit debug\n");
  for (;;) {
    int c = linedit_getch();
    if (c < 0) return;
    if (c == 3) break;
    lx_printf("%3d 0x%02x (%c)\n", c, c, (c >= 32 && c < 127) ? c : ' ');
  }
  linedit_print(st);
}
