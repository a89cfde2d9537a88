// The terminal layer over a pseudo-terminal: raw modes held with nesting and
// given back, the window size and the COLUMNS and LINES rules of text layout.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "libpal/os/posix/os_term.h"

namespace {

// A pseudo-terminal pair; the tests work on its terminal side.
class Pty {
 public:
  // The terminal side can be opened only after grantpt and unlockpt. O_NOCTTY keeps either side
  // from becoming the controlling terminal of the test process. Any failure leaves slave_ at -1,
  // which the tests catch by asserting on fd() first.
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
      slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  int fd() const { return slave_; }
  // Asks the terminal anew on each call, so a test sees the mode in force now and not a remembered
  // one.
  tcflag_t lflag() const {
    struct termios t;
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }

 private:
  // -1 marks a side that was not opened, and the destructor skips it.
  int master_ = -1, slave_ = -1;
};

TEST(OsTerm, RawModesNestAndTheOuterSavedModeComesBack) {
  Pty pty;
  ASSERT_GE(pty.fd(), 0);
  // Kept to compare the whole flag word at the end, not just the bits that raw mode clears.
  const tcflag_t before = pty.lflag();
  ASSERT_TRUE(before & ICANON);
  ASSERT_EQ(os_term_raw_enter(pty.fd(), OS_TERM_KEYS), 0);
  EXPECT_EQ(pty.lflag() & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  // An inner hold only counts: the outer mode stays, also after it ends.
  ASSERT_EQ(os_term_raw_enter(pty.fd(), OS_TERM_CBREAK), 0);
  EXPECT_EQ(os_term_raw_depth(), 2);
  EXPECT_EQ(os_term_raw_leave(), 0);
  // ISIG still off shows that the KEYS mode of the outer hold is in force; the depth has gone from
  // 2 to 1, and only the step to 0 restores the saved mode.
  EXPECT_EQ(pty.lflag() & ISIG, 0u);
  EXPECT_EQ(os_term_raw_leave(), 0);
  EXPECT_EQ(os_term_raw_depth(), 0);
  EXPECT_EQ(pty.lflag(), before);
  EXPECT_EQ(os_term_raw_leave(), 0) << "a leave without a hold does nothing";
  EXPECT_EQ(pty.lflag(), before);
  // CBREAK keeps the signal keys.
  ASSERT_EQ(os_term_raw_enter(pty.fd(), OS_TERM_CBREAK), 0);
  EXPECT_EQ(pty.lflag() & (ICANON | ECHO), 0u);
  EXPECT_NE(pty.lflag() & ISIG, 0u);
  // The hold count takes no descriptor and is shared by the process, so this hold must end before
  // another test expects a depth of 0.
  os_term_raw_leave();
  EXPECT_EQ(pty.lflag(), before);
}

TEST(OsTerm, NoTerminalHoldsNothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A pipe is not a terminal. The refused call must not count as a hold, or a later leave would
  // have nothing to restore.
  EXPECT_EQ(os_term_raw_enter(fds[0], OS_TERM_KEYS), -1);
  EXPECT_EQ(os_term_raw_depth(), 0);
  EXPECT_FALSE(os_term_isatty(fds[0]));
  // The 7s are markers: a failed size query must leave the caller's value alone.
  int rows = 7, cols = 7;
  EXPECT_EQ(os_term_winsize(fds[0], &rows, &cols), -1);
  EXPECT_EQ(rows, 7);
  close(fds[0]);
  close(fds[1]);
}

TEST(OsTerm, SavedAndRawModes) {
  Pty pty;
  ASSERT_GE(pty.fd(), 0);
  struct termios old, now;
  ASSERT_EQ(os_term_set_raw(pty.fd(), &old), 0);
  ASSERT_EQ(os_term_get(pty.fd(), &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(now.c_oflag & OPOST, 0u) << "the full raw mode stops output processing too";
  // This pair keeps the old mode in the caller's variable, so the caller has to put it back; no
  // hold is counted.
  ASSERT_EQ(os_term_set(pty.fd(), &old), 0);
  EXPECT_NE(pty.lflag() & ICANON, 0u);
}

TEST(OsTerm, WindowSizeAndTheLayoutRules) {
  Pty pty;
  ASSERT_GE(pty.fd(), 0);
  struct winsize ws = {};
  ws.ws_row = 40;
  ws.ws_col = 132;
  ASSERT_EQ(ioctl(pty.fd(), TIOCSWINSZ, &ws), 0);
  int rows = 0, cols = 0;
  ASSERT_EQ(os_term_winsize(pty.fd(), &rows, &cols), 0);
  EXPECT_EQ(rows, 40);
  EXPECT_EQ(cols, 132);
  unsetenv("COLUMNS");
  unsetenv("LINES");
  unsigned w = 0, h = 0;
  EXPECT_EQ(os_term_size(pty.fd(), &w, &h), 0);
  EXPECT_EQ(w, 132u);
  EXPECT_EQ(h, 40u);
  // The variables win over the window; values outside 2..29999 fall back.
  struct {
    // Out of range means 80 by 24, not the window's size: "1" and "30000" give 80 and 24 although
    // the window reports 132 by 40. An empty value counts as unset and does give the window's 132
    // by 40.
    const char *columns, *lines;
    unsigned w, h;
  } rows_[] = {{"100", "50", 100, 50}, {"1", "30000", 80, 24}, {"", "", 132, 40}, {"29999", "2", 29999, 2}};
  for (auto &r : rows_) {
    setenv("COLUMNS", r.columns, 1);
    setenv("LINES", r.lines, 1);
    os_term_size(pty.fd(), &w, &h);
    EXPECT_EQ(w, r.w) << r.columns;
    EXPECT_EQ(h, r.h) << r.lines;
  }
  unsetenv("COLUMNS");
  unsetenv("LINES");
  ws.ws_row = ws.ws_col = 0;  // a window that reports nothing
  ASSERT_EQ(ioctl(pty.fd(), TIOCSWINSZ, &ws), 0);
  os_term_size(pty.fd(), &w, &h);
  EXPECT_EQ(w, 80u);
  EXPECT_EQ(h, 24u);
}

// Written inside a signal handler and read outside it, hence volatile sig_atomic_t.
volatile sig_atomic_t g_winch = 0;
void on_winch(int) { g_winch = g_winch + 1; }

TEST(OsTerm, WindowChangeHookAndItsEnd) {
  struct sigaction before;
  sigaction(SIGWINCH, nullptr, &before);
  os_term_winch_hook(on_winch);
  os_term_winch_hook(on_winch);  // a second hook keeps the first saved disposition
  // raise returns only after the handler has run, so the counter can be read at once.
  raise(SIGWINCH);
  EXPECT_EQ(g_winch, 1);
  struct sigaction now;
  sigaction(SIGWINCH, nullptr, &now);
  EXPECT_NE(now.sa_flags & SA_RESTART, 0);
  os_term_winch_unhook();
  sigaction(SIGWINCH, nullptr, &now);
  // Had the second hook saved the disposition again, on_winch itself would come back here.
  EXPECT_EQ(now.sa_handler, before.sa_handler);
  os_term_winch_unhook();  // nothing hooked: no effect
  sigaction(SIGWINCH, nullptr, &now);
  EXPECT_EQ(now.sa_handler, before.sa_handler);
}

TEST(OsTerm, ByteReadsEndWithMinusOne) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "a\377", 2), 2);
  // With the write end closed, the third read meets end of file instead of waiting for more bytes.
  close(fds[1]);
  EXPECT_EQ(os_term_read_byte(fds[0]), 'a');
  // 0xff must come back as 255; as a signed char it would be -1 and look like the end of input.
  EXPECT_EQ(os_term_read_byte(fds[0]), 0xff) << "a byte is never negative";
  EXPECT_EQ(os_term_read_byte(fds[0]), -1);
  close(fds[0]);
}

}  // namespace
