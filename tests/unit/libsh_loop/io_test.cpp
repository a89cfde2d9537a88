// The session's output path (carriage returns, trimming, end byte), the
// stdio connection's line reading and the `-e` field splitter.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "libnet/net_conn.h"
#include "libsh/libsh_loop.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Sets nothing but the type in a zeroed connection; that is enough to send writes to stdout and
// take reads from stdin, which the tests capture or redirect.
static net_conn_t stdio_conn() {
  net_conn_t c{};
  c.type = NET_STDIO_TYPE;
  return c;
}

TEST(Write, NewlinesBecomeCrLfAndTrailingBlanksGo) {
  // Trimming works back from the end of the string and stops at a newline, so the blanks in "a
  // \n" stay. A CR already present gets no special treatment, hence "a\r\r\n".
  struct { const char *in, *out; } rows[] = {
      {"x\n", "x\r\n"},        {"a  ", "a"},          {"a  \n", "a  \r\n"}, {"a\n\t \v\f", "a\r\n"},
      {"\n\n", "\r\n\r\n"},    {"", ""},              {"   ", ""},          {"a\r\n", "a\r\r\n"},
  };
  net_conn_t c = stdio_conn();
  for (auto &r : rows) {
    CaptureStdout();
    libsh_write_imp(&c, r.in);
    EXPECT_EQ(GetCapturedStdout(), r.out) << "[" << r.in << "]";
  }
  CaptureStdout();
  // Three bytes "ab\n" go in and four come out: the result counts the CR that was added.
  EXPECT_EQ(libsh_write(&c, "ab\ncd", 3), 4);  // only the given length
  EXPECT_EQ(GetCapturedStdout(), "ab\r\n");
}

TEST(Write, PrintfIsCutAt8191AndFlushIsOneNul) {
  net_conn_t c = stdio_conn();
  std::string big(9000, 'z');
  CaptureStdout();
  libsh_printf(&c, "%s", big.c_str());
  EXPECT_EQ(GetCapturedStdout().size(), 8191u);
  CaptureStdout();
  EXPECT_EQ(libsh_flush(&c), 1);
  EXPECT_EQ(GetCapturedStdout(), std::string("\0", 1));
  CaptureStdout();
  EXPECT_EQ(net_write(&c, "x", 0), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
}

// Points the standard input at a file holding text.
static void stdin_from(const std::string &text) {
  // mkstemp() writes the final name over the X's, so this has to be a writable array.
  char path[] = "/tmp/qxshinXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
  close(fd);
  ASSERT_NE(freopen(path, "r", stdin), nullptr);
  // The open stream keeps the file readable after its name is gone, so nothing is left to clean
  // up.
  unlink(path);
}

TEST(Gets, LinesOfTheStdioConnection) {
  // The length 19 keeps the NUL in "x\0y" and takes in the literal's own terminator, so NUL ends a
  // line here just as LF does.
  stdin_from(std::string("ab\r\ncd\n\n\r\nx\0y\nlast", 19));
  net_conn_t c = stdio_conn();
  char buf[16];
  // An empty line gives 1, as a one-character line does, because 0 is kept for the end of input.
  struct { int ret; const char *text; } rows[] = {
      {2, "ab"}, {2, "cd"}, {1, ""}, {1, ""}, {1, "x"}, {1, "y"}, {4, "last"}, {0, ""},
  };
  for (auto &r : rows) {
    EXPECT_EQ(net_gets(&c, buf, sizeof buf), r.ret);
    EXPECT_STREQ(buf, r.text);
  }
}

TEST(Gets, LineLongerThanTheBufferFails) {
  stdin_from("abcdefgh\nok\n");
  net_conn_t c = stdio_conn();
  char buf[8];
  // Eight bytes hold seven characters and the NUL, so "abcdefgh" is one too long.
  EXPECT_EQ(net_gets(&c, buf, sizeof buf), -1);
  stdin_from("abcdefg\n");
  EXPECT_EQ(net_gets(&c, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "abcdefg");
}

TEST(Readline, PlainLinesAndOverlongOnes) {
  stdin_from("one\r\n\n" + std::string(20, 'L') + "\ntwo");
  char buf[16];
  EXPECT_EQ(libsh_readline(">", buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "one");
  EXPECT_EQ(libsh_readline(">", buf, sizeof buf), 0);
  // The 20 bytes do not fit in 16; the caller sees an empty line, and the next call starts at
  // "two".
  EXPECT_EQ(libsh_readline(">", buf, sizeof buf), 0);  // skipped whole, never split
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(libsh_readline(">", buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "two");
  EXPECT_EQ(libsh_readline(">", buf, sizeof buf), -1);
}

TEST(Field, SplitAtEverySemicolon) {
  // Fields count from 0 and the result is the field's length, or -1 past the last one. Quotes do
  // not protect a semicolon.
  struct { const char *text; int n; int ret; const char *want; } rows[] = {
      {"a;b;c", 0, 1, "a"}, {"a;b;c", 2, 1, "c"}, {"a;b;c", 3, -1, ""}, {"a;;b", 1, 0, ""},
      {"a;;b", 2, 1, "b"},  {"", 0, 0, ""},       {"", 1, -1, ""},      {"a;", 1, 0, ""},
      {"x \"a;b\"", 0, 4, "x \"a"}, {"x \"a;b\"", 1, 2, "b\""},
  };
  for (auto &r : rows) {
    char buf[16] = "junk";
    EXPECT_EQ(libsh_get_field(r.text, r.n, buf, sizeof buf), r.ret) << r.text << " " << r.n;
    EXPECT_STREQ(buf, r.want) << r.text << " " << r.n;
  }
  char small[4] = "zz";
  // The full length 6 is returned although nothing is stored, so a result not below the buffer
  // size means failure.
  EXPECT_EQ(libsh_get_field("abcdef;g", 0, small, sizeof small), 6);  // does not fit
  EXPECT_STREQ(small, "");
  EXPECT_EQ(libsh_get_field("abc;g", 0, small, sizeof small), 3);
  EXPECT_STREQ(small, "abc");
}
