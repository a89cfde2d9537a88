// The readline entries: the plain line read when the standard input is no
// terminal or TERM names a dumb one, and the editor otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "common/linedit_fixture.h"

namespace {

// Puts a text in place of descriptor 0 for the plain reads, which read the
// descriptor itself (unbuffered).
class StdinText {
 public:
  explicit StdinText(const std::string &text) {
    char path[] = "/tmp/qxstdinXXXXXX";
    int fd = mkstemp(path);
    unlink(path);
    if (!text.empty() && write(fd, text.data(), text.size()) != (ssize_t)text.size()) abort();
    lseek(fd, 0, SEEK_SET);
    saved_ = dup(0);
    dup2(fd, 0);
    close(fd);
  }
  ~StdinText() {
    dup2(saved_, 0);
    close(saved_);
  }

 private:
  int saved_;
};

}  // namespace

class ReadlineTest : public LineditTest {
 protected:
  void SetUp() override {
    LineditTest::SetUp();
    const char *t = getenv("TERM");
    saved_term_ = t ? t : "";
    had_term_ = t != nullptr;
    setenv("TERM", "xterm", 1);
  }
  void TearDown() override {
    if (had_term_) setenv("TERM", saved_term_.c_str(), 1);
    else unsetenv("TERM");
    LineditTest::TearDown();
  }
  std::string saved_term_;
  bool had_term_ = false;
};

TEST_F(ReadlineTest, PlainReadWhenNoTerminal) {
  term.tty = false;
  StdinText in("one\r\ntwo\n\nlast");
  char b[64];
  EXPECT_STREQ(linedit_readline("> ", b, sizeof b), "one");
  EXPECT_STREQ(linedit_readline("> ", b, sizeof b), "two");
  EXPECT_STREQ(linedit_readline("> ", b, sizeof b), "");
  EXPECT_STREQ(linedit_readline("> ", b, sizeof b), "last");
  EXPECT_FALSE(linedit_input_ended());
  EXPECT_EQ(linedit_readline("> ", b, sizeof b), nullptr);
  EXPECT_TRUE(linedit_input_ended());
  EXPECT_EQ(term.out, "");  // no prompt
}

TEST_F(ReadlineTest, PlainReadSkipsOverlongLines) {
  term.tty = false;
  StdinText in("1234567\n12345678\r\n123456789\nabc\n" + std::string(20, 'z'));
  char b[9];
  EXPECT_STREQ(linedit_readline("> ", b, sizeof b), "1234567");
  EXPECT_STREQ(linedit_readline("> ", b, sizeof b), "12345678");  // fits exactly
  EXPECT_STREQ(linedit_readline("> ", b, sizeof b), "");          // too long: skipped
  EXPECT_STREQ(linedit_readline("> ", b, sizeof b), "abc");
  EXPECT_STREQ(linedit_readline("> ", b, sizeof b), "");  // too long up to the end
  EXPECT_EQ(linedit_readline("> ", b, sizeof b), nullptr);
}

TEST_F(ReadlineTest, DumbTerminalsReadPlainLines) {
  for (const char *t : {"dumb", "DUMB", "Cons25", "emacs"}) {
    setenv("TERM", t, 1);
    StdinText in("typed\n");
    term.in = "keys\r";
    term.at = 0;
    char b[64];
    EXPECT_STREQ(linedit_readline("> ", b, sizeof b), "typed") << t;
    EXPECT_EQ(term.at, 0u) << t;
  }
}

TEST_F(ReadlineTest, TerminalUsesTheEditor) {
  StdinText in("plain\n");
  term.in = "keys\r";
  char b[64];
  EXPECT_STREQ(linedit_readline("> ", b, sizeof b), "keys");
  EXPECT_EQ(term.out.substr(0, 3), "\r> ");
  // readline2 starts from the buffer's text.
  term.in = "2\r";
  term.at = 0;
  EXPECT_STREQ(linedit_readline2("> ", b, sizeof b), "keys2");
  unsetenv("TERM");
  term.in = "x\r";
  term.at = 0;
  EXPECT_STREQ(linedit_readline(nullptr, b, sizeof b), "x");
}
