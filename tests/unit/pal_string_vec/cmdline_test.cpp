// Command line to argument vector (quote and backslash rules), the counting
// mode, joining arguments back, and the first word of a line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/capture.h"
#include "libpal/string/str_cmdline.h"

namespace {

using Args = std::vector<std::string>;

struct Parsed {
  Args args;
  int open;
};

// Counts first, then fills buffers of exactly the counted sizes (as the shell does).
Parsed parse(const char *line) {
  int argc = -1, nchars = -1;
  int open_count = str_parse_cmdline(line, nullptr, nullptr, &argc, &nchars);
  std::vector<char *> argv(argc);
  std::vector<char> chars(nchars > 0 ? nchars : 1);
  int argc2 = -1, nchars2 = -1;
  int open = str_parse_cmdline(line, argv.data(), chars.data(), &argc2, &nchars2);
  EXPECT_EQ(argc2, argc) << "counting and filling agree on the argument count: " << line;
  EXPECT_EQ(nchars2, nchars) << "counting and filling agree on the bytes: " << line;
  EXPECT_EQ(open, open_count) << line;
  EXPECT_EQ(argv[argc - 1], nullptr);
  Parsed p{{}, open};
  for (int i = 0; i + 1 < argc; i++) p.args.push_back(argv[i]);
  return p;
}

TEST(StrParseCmdline, Table) {
  struct {
    const char *line;
    Args want;
    bool open;
  } rows[] = {
      {"", {}, false},
      {"   \t ", {}, false},
      {"ls", {"ls"}, false},
      {"  ls  -l\t/tmp  ", {"ls", "-l", "/tmp"}, false},
      {"echo a\\\"b", {"echo", "a\"b"}, false},             // backslash before a quote: literal quote
      {"echo \"c d\"", {"echo", "c d"}, false},
      {"cmd \"a b", {"cmd", "a b"}, true},                  // unclosed quote
      {"echo 'c d'", {"echo", "c d"}, false},
      {"echo \"c d'", {"echo", "c d"}, false},              // either quote closes the other
      {"echo \\\\\"x y\"", {"echo", "\\x y"}, false},        // 2 backslashes + quote: one backslash, quoting on
      {"echo \\\\\\\"x", {"echo", "\\\"x"}, false},          // 3 backslashes + quote: one backslash, literal quote
      {"echo a\\b\\\\c", {"echo", "a\\b\\\\c"}, false},      // backslashes not before a quote stand
      {"echo \"a\"\"b\"", {"echo", "a\"b"}, false},          // two quotes inside quotes: one literal quote
      {"echo \"\"", {"echo", ""}, false},                    // an empty quoted argument
      {"echo a\"b c\"d e", {"echo", "ab cd", "e"}, false},
      {"\"my prog\" x", {"my prog", "x"}, false},            // first word: quotes group and are dropped
      {"c:\\dir\\\"x\" y", {"c:\\dir\\x", "y"}, false},     // first word: backslashes stay, quotes toggle
      {"a\"\"b c", {"ab", "c"}, false},
      {"echo 'it''s'", {"echo", "it's"}, false},
      {"x \\", {"x", "\\"}, false},
  };
  for (auto &r : rows) {
    Parsed p = parse(r.line);
    EXPECT_EQ(p.args, r.want) << "[" << r.line << "]";
    EXPECT_EQ(p.open != 0, r.open) << "[" << r.line << "]";
  }
}

TEST(StrParseCmdline, Counts) {
  int argc = 0, nchars = 0;
  EXPECT_EQ(str_parse_cmdline("ab \"c d\" e", nullptr, nullptr, &argc, &nchars), 0);
  EXPECT_EQ(argc, 4);        // three arguments and the NULL slot
  EXPECT_EQ(nchars, 3 + 4 + 2);  // "ab", "c d", "e" with their NULs
  EXPECT_EQ(str_parse_cmdline(nullptr, nullptr, nullptr, &argc, &nchars), 0);
  EXPECT_EQ(argc, 1);
  EXPECT_EQ(nchars, 0);
}

TEST(StrParseCmdline, ArgumentsAreContiguous) {
  char *argv[4];
  char chars[16];
  int argc, nchars;
  str_parse_cmdline("a bc d", argv, chars, &argc, &nchars);
  EXPECT_EQ(argv[0], chars);
  EXPECT_EQ(argv[1], chars + 2);
  EXPECT_EQ(argv[2], chars + 5);
  EXPECT_EQ(memcmp(chars, "a\0bc\0d\0", 7), 0);
}

TEST(StrArgvToCmdline, JoinsWithTrailingBlank) {
  char out[64];
  char *argv[] = {const_cast<char *>("qxsh"), const_cast<char *>("-e"), const_cast<char *>("echo hi"),
                  const_cast<char *>("")};
  EXPECT_EQ(str_argv_to_cmdline(4, argv, out, sizeof out), 19);
  EXPECT_STREQ(out, "qxsh -e \"echo hi\"  ");
  EXPECT_EQ(str_argv_to_cmdline(0, argv, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(str_argv_to_cmdline(1, argv, out, 6), 5);  // "qxsh " needs exactly 6 bytes
  EXPECT_STREQ(out, "qxsh ");
}

TEST(StrArgvToCmdline, TooLongIsAFailure) {
  char out[8] = "stale";
  char *argv[] = {const_cast<char *>("qxsh"), const_cast<char *>("-h")};
  FdCapture log;
  EXPECT_EQ(str_argv_to_cmdline(2, argv, out, sizeof out), -1);
  EXPECT_NE(log.Text().find("need_size=9 buf_size=8"), std::string::npos);
  EXPECT_STREQ(out, "");
}

TEST(StrCmdlineArg0, GetAndSet) {
  char out[16];
  EXPECT_EQ(str_cmdline_get_arg0("ll -a /tmp", out, sizeof out), 2);
  EXPECT_STREQ(out, "ll");
  EXPECT_EQ(str_cmdline_get_arg0("pwd", out, sizeof out), 3);
  EXPECT_STREQ(out, "pwd");
  EXPECT_EQ(str_cmdline_get_arg0("", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(str_cmdline_get_arg0("a\tb c", out, sizeof out), 3);  // only the blank ends it
  EXPECT_STREQ(out, "a\tb");
  {
    FdCapture log;
    EXPECT_EQ(str_cmdline_get_arg0("0123456789abcdef x", out, sizeof out), -1);  // 16 + NUL > 16
    EXPECT_NE(log.Text().find("need_size=17 buf_size=16"), std::string::npos);
    EXPECT_STREQ(out, "");
  }

  char big[64];
  EXPECT_EQ(str_cmdline_set_arg0("ll -a /tmp", "ls -l", big, sizeof big), 13);
  EXPECT_STREQ(big, "ls -l -a /tmp");
  EXPECT_EQ(str_cmdline_set_arg0("ll", "ls -l", big, sizeof big), 5);
  EXPECT_STREQ(big, "ls -l");
  EXPECT_EQ(str_cmdline_set_arg0("e now", "exit", big, sizeof big), 8);
  EXPECT_STREQ(big, "exit now");
  {
    FdCapture log;
    EXPECT_EQ(str_cmdline_set_arg0("ll -a", "ls --color", big, 12), -1);
    EXPECT_STREQ(big, "");
  }
  // The line's own buffer as the output.
  char line[32] = "ll -a /tmp";
  EXPECT_EQ(str_cmdline_set_arg0(line, "ls --all", line, sizeof line), 16);
  EXPECT_STREQ(line, "ls --all -a /tmp");
  char line2[32] = "longname x";
  EXPECT_EQ(str_cmdline_set_arg0(line2, "l", line2, sizeof line2), 3);
  EXPECT_STREQ(line2, "l x");
}

TEST(StrCutFirstWord, Table) {
  struct {
    const char *in;
    const char *word;
    int cut;  // offset of the cut, -1 for NULL
  } rows[] = {
      {"ls -l", "ls", 2},
      {"\"a b\" c", "\"a b\"", 5},
      {"ls", "ls", -1},
      {"\"a b\"", "\"a b\"", -1},
      {"\"a b", "\"a b", -1},
      {"", "", -1},
  };
  for (auto &r : rows) {
    std::string s = r.in;
    char *cut = str_cut_first_word(s.data());
    EXPECT_STREQ(s.c_str(), r.word) << r.in;
    EXPECT_EQ(cut == nullptr ? -1 : static_cast<int>(cut - s.data()), r.cut) << r.in;
  }
}

}  // namespace
