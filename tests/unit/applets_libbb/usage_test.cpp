// Usage texts: printed as stored (quotes, backslash-n pairs, real tabs and
// line breaks), full text then example, on the standard error, status 0.
// The expected texts are transcribed from the applets' descriptions.
#include <cstring>
#include <string>

#include "bb_fixture.h"

namespace {

// Runs applets with --help and compares what reaches the standard error with the expected texts.
// Help starts the capture before the run and expects status 0; its callback returns 99, so a help
// option that fell through to the applet body would show up as a wrong status. Short texts are
// compared whole, long ones by their beginning and by selected pieces. Two tests go another way:
// one walks bb_usage_table up to its null name, the other reaches the usage text through a usage
// error.
std::string Help(const char *name) {
  FdCapture err(2);
  int st = RunApplet(name, {"--help"}, [](int, char **) { return 99; });
  EXPECT_EQ(st, 0) << name;
  return err.Text();
}

TEST(Usage, TableSortedAndComplete) {
  // The names are compared by position, so a new applet needs an entry at its sorted place here
  // and a higher count below.
  static const char *const kNames[] = {"awk",   "cat",  "cmp",    "cp",       "crond",    "cut",   "dos2unix", "du",
                                       "echo",  "find", "grep",   "link",     "ln",       "ls",    "mv",       "od",
                                       "parse", "printf", "readlink", "realpath", "rm",    "rmdir", "sed",      "sleep",
                                       "sort",  "split", "tr",    "uniq",     "unix2dos"};
  size_t n = 0;
  for (const bb_usage_t *r = bb_usage_table; r->name; r++, n++) {
    // Stops the test before a longer table would index past kNames.
    ASSERT_LT(n, std::size(kNames));
    EXPECT_STREQ(r->name, kNames[n]);
    EXPECT_NE(r->full, nullptr) << r->name;  // so the trivial text is never printed
    EXPECT_NE(r->trivial, nullptr) << r->name;
  }
  // The loop ends with the table, so only this count notices rows missing at its end.
  EXPECT_EQ(n, 29u);
}

TEST(Usage, Awk) {
  // In these literals a doubled backslash before n stands for two printed characters, while a
  // single one is a real line break. The quotation marks are part of the output as well.
  EXPECT_EQ(Help("awk"),
            "\"\t-v VAR=VAL\tSet variable\"\n"
            "\"\\n\t-F SEP\t\tUse SEP as field separator\"\n"
            "\"\\n\t-f/-E FILE\tRead program from FILE\"\n"
            "\"\\n\t-e AWK_PROGRAM\"\n");
}

TEST(Usage, Crond) {
  // The directory macro in the last line is expected by name between its two quoted pieces, since
  // the text is printed as stored and not expanded.
  EXPECT_EQ(Help("crond"),
            "\"\t-f\tForeground\"\n"
            "\"\\n\t-b\tBackground (default)\"\n"
            "\"\\n\t-S\tLog to syslog (default)\"\n"
            "\"\\n\t-l N\tSet log level. Most verbose 0, default 8\"\n"
            "\"\\n\t-L FILE\tLog to FILE\"\n"
            "\"\\n\t-c DIR\tCron dir. Default:\" CONFIG_FEATURE_CROND_DIR \"/crontabs\"\n");
}

TEST(Usage, CatFullThenExample) {
  std::string t = Help("cat");
  // Looking backwards from position 0 can match only there, which makes this a test of how the
  // text begins.
  EXPECT_EQ(t.rfind("\"Print FILEs to stdout\\n\"\n", 0), 0u) << t;
  EXPECT_GT(std::count(t.begin(), t.end(), '\n'), 1);  // the example follows
}

TEST(Usage, FindAndSedAndGrepShapes) {
  std::string f = Help("find");
  EXPECT_EQ(f.rfind("\"Search for files and perform actions on them.\\n\"\n"
                    "\"First failed action stops processing of current file.\\n\"\n"
                    "\"Defaults: PATH is current directory, action is '-print'\\n\"\n"
                    "\"\\n\t-L,-follow\tFollow symlinks\"\n"
                    "\"\\n\t-H\t\t...on command line only\"\n",
                    0),
            0u)
      << f;
  EXPECT_NE(f.find("\"\\n\t\t\tactions to command line arguments only\"\n"), std::string::npos);
  EXPECT_NE(f.find("\n\"\\n\"\n\"\\nActions:\"\n"), std::string::npos);
  // The example follows the last option line directly, with no blank line or heading between them.
  // The sed check below pins the same joint.
  EXPECT_NE(f.find("\"\\n\t-quit\t\tExit\"\n\"$ find / -name passwd\\n\"\n\"/etc/passwd\\n\"\n"), std::string::npos);

  std::string s = Help("sed");
  EXPECT_EQ(s.rfind("\"\t-e CMD\tAdd CMD to sed commands to be executed\"\n", 0), 0u) << s;
  EXPECT_NE(s.find("\"\\nRemaining arguments are input files (stdin if none).\"\n"
                   "\"$ echo \\\"foo\\\" | sed -e 's/f[a-zA-Z]o/bar/g'\\n\"\n"
                   "\"bar\\n\"\n"),
            std::string::npos)
      << s;

  std::string g = Help("grep");
  EXPECT_EQ(g.rfind("\"Search for PATTERN in FILEs (or stdin)\\n\"\n"
                    "\"\\n\t-H\tAdd 'filename:' prefix\"\n",
                    0),
            0u)
      << g;
  EXPECT_NE(g.find("\"\\n\t-C N\tSame as '-A N -B N'\"\n"), std::string::npos);
}

TEST(Usage, DuKeepsItsMacroCall) {
  std::string d = Help("du");
  EXPECT_NE(d.find("\"\\n\t-k\tSizes in kilobytes\" IF_FEATURE_DU_DEFAULT_BLOCKSIZE_1K(\" (default)\")\n"),
            std::string::npos)
      << d;
}

TEST(Usage, LinkHasNoExample) { EXPECT_EQ(Help("link"), "\"Create hard LINK to FILE\"\n"); }

TEST(Usage, CmpUsageErrorKeepsItsCode) {
  FdCapture err(2);
  // The exit code set before the call replaces the usual failure status of 1. The lambda names its
  // return type because bb_show_usage does not return and no return statement is there to deduce
  // it from.
  EXPECT_EQ(RunApplet("cmp", {}, [](int, char **) -> int {
              bb_exit_code = 2;
              bb_show_usage();
            }),
            2);
  EXPECT_EQ(err.Text().rfind("\"Compare FILE1 with FILE2 (or stdin)\\n\"\n", 0), 0u);
}

}  // namespace
