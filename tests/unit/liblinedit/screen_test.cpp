// Terminal helpers: colour words, cursor codes, screen size defaults,
// paging and the help screens.
#include "common/linedit_fixture.h"

TEST_F(LineditTest, ColourWords) {
  struct { uint32_t word; const char *codes; } rows[] = {
      {0, "\033[m"},
      {131, "\033[m\033[92m"},
      {132, "\033[m\033[93m"},
      {134, "\033[m\033[95m"},
      {135, "\033[m\033[96m"},
      {7, "\033[m\033[36m"},
      {8, "\033[m\033[37m"},
      {1, "\033[m\033[30m"},
      {0x0300, "\033[m\033[42m"},
      {0x8300, "\033[m\033[102m"},
      {0x10000, "\033[m\033[4m"},
      {0x10281, "\033[m\033[90m\033[41m\033[4m"},
  };
  for (auto &r : rows) {
    term.out.clear();
    linedit_color_set(r.word);
    EXPECT_EQ(term.out, r.codes) << r.word;
  }
  term.tty = false;
  term.out.clear();
  linedit_color_set(131);
  EXPECT_EQ(term.out, "");
}

TEST_F(LineditTest, CursorCodes) {
  linedit_cursor_move(2, -3);
  linedit_cursor_move(-1, 4);
  linedit_cursor_move(0, 0);
  linedit_cursor_set(0, 0);
  linedit_cursor_set(4, 9);
  linedit_cursor_hide(1);
  linedit_cursor_hide(0);
  EXPECT_EQ(term.out, "\033[3D\033[2B\033[4C\033[1A\033[1;1H\033[5;10H\033[?25l\033[?25h");
  term.out.clear();
  term.in = "\033[5;10R";
  int r = -1, c = -1;
  EXPECT_EQ(linedit_cursor_get(&r, &c), 0);
  EXPECT_EQ(term.out, "\033[6n");
  EXPECT_EQ(r, 4);
  EXPECT_EQ(c, 9);
  term.in = "garbage";
  term.at = 0;
  EXPECT_EQ(linedit_cursor_get(&r, &c), -1);
}

TEST_F(LineditTest, ScreenSizeDefaults) {
  struct { int rows, cols, want_rows, want_cols; } t[] = {
      {40, 100, 40, 100}, {0, 0, 24, 160}, {1, 1, 24, 160}, {2, 2, 2, 2}};
  for (auto &x : t) {
    term.rows = x.rows;
    term.cols = x.cols;
    int r, c;
    linedit_screen_get(&r, &c);
    EXPECT_EQ(r, x.want_rows);
    EXPECT_EQ(c, x.want_cols);
  }
}

static const char kMore[] = "*** Press <Space> or <Enter> to continue . . .";

static std::string erase46() {
  return std::string(46, '\b') + std::string(46, ' ') + std::string(46, '\b');
}

TEST_F(LineditTest, PagingPausesAfterAScreenful) {
  term.rows = 5;
  term.cols = 10;
  linedit_paging_set(true);
  term.in = " q";
  EXPECT_FALSE(linedit_paging_check(10));  // 1 line
  EXPECT_FALSE(linedit_paging_check(11));  // 2 more: 3 < 4
  EXPECT_EQ(term.out, "");
  EXPECT_FALSE(linedit_paging_check(1));  // 4: pause, Space goes on
  EXPECT_EQ(term.out, kMore + erase46());
  EXPECT_FALSE(linedit_paging_check(30));  // 3
  EXPECT_TRUE(linedit_paging_check(5));    // 4: pause, q stops
  // Enter, carriage return and Space go on; a NUL is read past.
  for (const std::string &k : {std::string("\n"), std::string("\r"), std::string("\0 ", 2)}) {
    term.in = k;
    term.at = 0;
    EXPECT_FALSE(linedit_paging_check(40)) << testing::PrintToString(k);
  }
}

TEST_F(LineditTest, PagingOffOrNoTerminal) {
  term.rows = 3;
  EXPECT_TRUE(linedit_paging_set(false));
  EXPECT_FALSE(linedit_paging_set(false));
  for (int i = 0; i < 10; i++) EXPECT_FALSE(linedit_paging_check(10));
  EXPECT_FALSE(linedit_paging_set(true));
  term.tty = false;
  for (int i = 0; i < 10; i++) EXPECT_FALSE(linedit_paging_check(10));
  EXPECT_EQ(term.out, "");
}

TEST_F(LineditTest, MainHelp) {
  term.rows = 200;
  line(K_F1);
  std::string out = term.out.substr(term.out.find(" \b\n") + 3);
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(out.substr(at, nl - at));
  ASSERT_GE(lines.size(), 77u);
  lines.resize(77);
  for (const char *title : {" Misc Commands", " Move Commands", " Edit Commands", " Cut&Paste Commands",
                            " Complete Commands", " History Commands", " Control Commands"}) {
    size_t i = std::find(lines.begin(), lines.end(), title) - lines.begin();
    ASSERT_LT(i + 1, lines.size()) << title;
    EXPECT_EQ(lines[i + 1], "+" + std::string(26, '-') + "+" + std::string(50, '-') + "+");
  }
  for (auto &l : lines)
    if (l[0] == '|') {
      EXPECT_EQ(l.size(), 79u) << l;
      EXPECT_EQ(l[27], '|') << l;
      EXPECT_EQ(l[78], '|') << l;
    }
}

TEST_F(LineditTest, SearchHelp) {
  const std::string want =
      "Patterns are separated by ' ', patter match is case insensitive:\n"
      "  (Hint: use Ctrl-Y/Ctrl-V/Insert to paste last paterns)\n"
      "    select:   choose line including 'select'\n"
      "    -select:  choose line excluding 'select'\n"
      "    \"select from\":  choose line including \"select from\"\n"
      "    -\"select from\": choose line excluding \"select from\"\n"
      "Example:\n"
      "    \"select from\" where -\"order by\" -limit:  \n"
      "         choose line including \"select from\" and 'where'\n"
      "         and excluding \"order by\" or 'limit'\n";
  line(CTRL('r') + K_F1 + CTRL('g'));
  EXPECT_NE(term.out.find(" \b\n" + want + "\rInput Patterns <F1> help: "), std::string::npos)
      << testing::PrintToString(term.out);
}

TEST_F(LineditTest, HelpIsPaged) {
  term.rows = 10;
  line(K_F1 "q");
  EXPECT_NE(term.out.find(kMore), std::string::npos);
  EXPECT_EQ(term.out.find(" Edit Commands"), std::string::npos);  // stopped on the first page
  // After a pause the next listing has a whole page.
  term.out.clear();
  line(K_F1 " q");
  size_t first = term.out.find(kMore);
  ASSERT_NE(first, std::string::npos);
  std::string page1 = term.out.substr(0, first);
  EXPECT_EQ(std::count(page1.begin(), page1.end(), '\n'), 10);  // " \b\n" and 9 help lines
}

TEST_F(LineditTest, PagingCountsLinesSinceTheLastPause) {
  // Lines of a listing that ended without a pause count towards the next.
  term.rows = 10;
  line("one\r");
  line("two\r");
  line("three\r");
  term.out.clear();
  line(K_F2 K_F1 "q");
  size_t more = term.out.find(kMore);
  ASSERT_NE(more, std::string::npos);
  std::string before = term.out.substr(0, more);
  EXPECT_NE(before.find("   3  three\n"), std::string::npos);
  // 3 history lines and then 6 help lines make the 9 lines of a page.
  size_t help = before.find(" Misc Commands");
  ASSERT_NE(help, std::string::npos);
  std::string page = before.substr(help);
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 6) << testing::PrintToString(page);
}
