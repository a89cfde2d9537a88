// Drawing: what the terminal shows after editing, checked on a screen model
// of a narrow terminal, including lines that wrap and cursor placement.
#include <random>

#include "common/linedit_fixture.h"

namespace {

// The rows a terminal of the given width shows for prompt + text.
std::vector<std::string> layout(const std::string &all, int cols) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < all.size() || rows.empty(); i += (size_t)cols) rows.push_back(all.substr(i, (size_t)cols));
  if (all.size() % (size_t)cols == 0 && !all.empty()) rows.push_back("");
  for (auto &r : rows)
    while (!r.empty() && r.back() == ' ') r.pop_back();
  return rows;
}

class DrawTest : public LineditTest {
 protected:
  void SetUp() override {
    LineditTest::SetUp();
    term.rows = 12;
    term.cols = 10;
  }
  // Runs the keys (no Enter), then checks every screen row and the cursor.
  // want_pos -1: whatever text the keys leave, with the cursor at its end.
  void expect_screen(const std::string &keys, std::string want_text, int want_pos) {
    term.out.clear();
    edit(keys);
    if (want_pos < 0) {
      want_text = text;
      want_pos = (int)text.size();
    }
    ASSERT_EQ(text, want_text);
    screen_model s(term.rows, term.cols);
    s.feed(term.out);
    std::vector<std::string> rows = layout("> " + want_text, term.cols);
    for (size_t y = 0; y < rows.size(); y++) EXPECT_EQ(s.row((int)y), rows[y]) << "row " << y;
    for (int y = (int)rows.size(); y < term.rows; y++) EXPECT_EQ(s.row(y), "") << "row " << y;
    int off = 2 + want_pos;
    EXPECT_EQ(s.r, off / term.cols);
    EXPECT_EQ(s.c, off % term.cols);
    EXPECT_FALSE(s.pending);
  }
};

}  // namespace

TEST_F(DrawTest, TextEndingAtTheMarginMovesToTheNextLine) {
  expect_screen("abcdefgh", "abcdefgh", 8);
  std::string out = term.out;
  EXPECT_EQ(out.substr(out.size() - 2), "h\n");
}

TEST_F(DrawTest, WrappedLineEditing) {
  expect_screen("0123456789abcdefghijKLM", "0123456789abcdefghijKLM", 23);
  expect_screen("0123456789abcdefghijKLM" K_HOME, "0123456789abcdefghijKLM", 0);
  expect_screen("0123456789abcdefghijKLM" K_HOME "++", "++0123456789abcdefghijKLM", 2);
  expect_screen("0123456789abcdefghijKLM" K_HOME K_DEL K_DEL K_DEL, "3456789abcdefghijKLM", 0);
  expect_screen("0123456789abcdefghijKLM" K_LEFT K_LEFT K_LEFT K_LEFT + CTRL('k'), "0123456789abcdefghi", 19);
  expect_screen("0123456789abcdefghijKLM" K_HOME K_RIGHT + CTRL('u'), "123456789abcdefghijKLM", 0);
}

TEST_F(DrawTest, UpAndDownMoveByScreenLine) {
  // 2 + 25 cells: three screen lines of 10.
  const std::string t = "abcdefghijklmnopqrstuvwxy";
  expect_screen(t + K_HOME K_RIGHT K_RIGHT K_RIGHT K_DOWN, t, 13);
  expect_screen(t + K_HOME K_RIGHT K_RIGHT K_RIGHT K_DOWN K_DOWN, t, 23);
  expect_screen(t + K_HOME K_RIGHT K_RIGHT K_RIGHT K_DOWN K_DOWN K_UP, t, 13);
  // Up from the second screen line into the prompt's cells stops at 0.
  expect_screen(t + K_HOME + std::string(8 * 3, ' ').replace(0, 24, K_RIGHT K_RIGHT K_RIGHT K_RIGHT K_RIGHT
                K_RIGHT K_RIGHT K_RIGHT) + K_UP, t, 0);
  // Alt-Down on the last screen line does nothing.
  expect_screen(t + K_LEFT "\033[1;3B", t, 24);
  expect_screen(t + "\033[1;3A", t, 15);
  expect_screen(t + K_HOME "\033OB" "\033OB", t, 20);
}

TEST_F(DrawTest, PromptColourWrapsThePrompt) {
  linedit_prompt_color_set(131);
  edit("x");
  EXPECT_EQ(term.out.substr(0, 14), "\r\033[m\033[92m> \033[m");
  EXPECT_EQ(term.out.substr(term.out.size() - 15), "\r\033[m\033[92m> \033[mx");
  term.tty = false;  // no colour codes when the output is no terminal
  edit("x");
  EXPECT_EQ(term.out.substr(term.out.rfind('\r')), "\r> x");
}

TEST_F(DrawTest, ResizeRedrawsBeforeTheNextKey) {
  term.in = "abc";
  term.at = 0;
  char b[64] = "";
  // The size changes while keys are read: the flag is set by the handler.
  linedit_io_t io = io_;
  static fake_term *ft;
  static linedit_io_t base;
  ft = &term;
  base = io_;
  io.read_byte = [](void *p) -> int {
    if (ft->at == 2) {
      ft->cols = 5;
      linedit_winch_event(SIGWINCH);
    }
    return base.read_byte(p);
  };
  linedit_io_set(&io);
  linedit_edit(b, sizeof b, "> ", 0, 0);
  EXPECT_NE(term.out.find("\033[J"), std::string::npos);
  screen_model s(12, 5);
  s.feed(term.out.substr(term.out.find("\033[J")));
  EXPECT_EQ(s.row(0), "> abc");
  EXPECT_EQ(s.row(1), "");
  EXPECT_EQ(s.r, 1);
  EXPECT_EQ(s.c, 0);
}

// Random edits on a narrow terminal: whatever the keys, the screen ends up
// showing exactly the prompt and the text, with the cursor at the end.
TEST_F(DrawTest, RandomEditsKeepTheScreenExact) {
  const std::vector<std::string> keys = {"a", "b", "c", " ", ".", K_LEFT, K_RIGHT, K_HOME, K_END, "\x7f", K_DEL,
                                         CTRL('k'), CTRL('u'), CTRL('y'), CTRL('w'), CTRL('t'), ALT("b"), ALT("f"),
                                         ALT("d"), ALT("u"), ALT("\\"), ALT("\x7f"), K_UP, K_DOWN, "\033OA",
                                         "\033OB", "xyzxyzxyzxyz", CTRL('x'), ALT("c"), ALT("r"), "\033[1;5D"};
  std::mt19937 rng(12345);
  for (int round = 0; round < 500; round++) {
    lx_g.kill[0] = 0;
    term.cols = 5 + (int)(rng() % 12);
    std::string seq;
    int n = 1 + (int)(rng() % 40);
    for (int i = 0; i < n; i++) seq += keys[rng() % keys.size()];
    SCOPED_TRACE(testing::PrintToString(seq) + " cols " + std::to_string(term.cols));
    expect_screen(seq + CTRL('e'), "", -1);
    if (HasFailure()) break;
  }
}
