// The re-entrant option scanner: tables of option strings and argument
// vectors with the options found, the final index, the permuted vector and
// the messages on the standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libpal/utils/pl_getopt.h"

namespace {

// Drives the option scanner over fixed argument vectors and compares everything a scan leaves
// behind. scan() builds a writable vector, picks one of the three entry points by Kind, calls it
// until it gives -1 and packs the outcome into a Result, which the Table test holds against the
// matching Row. The tests after it cover what a row can't express: the initial state, silence, the
// long index and two scans at once. POSIXLY_CORRECT and g_flag belong to the whole process, so a
// test that depends on either sets it up first.
enum Kind { SHORT, LONG, LONG_ONLY };

// Target of the --flag entry: the scanner stores 7 here and returns 0 instead of an option
// character.
int g_flag = 0;

// The order matters, since LongIndexAndFlag expects "value" at index 1 and "flag" at index 5. The
// names overlap on purpose: --ve fits both verbose and vex, --a fits ab and abc, while --ab is an
// exact match and wins over the longer abc. The null entry ends the table.
const struct option kLong[] = {
    {"verbose", no_argument, nullptr, 'v'},
    {"value", required_argument, nullptr, 'V'},
    {"vex", optional_argument, nullptr, 'X'},
    {"ab", no_argument, nullptr, '1'},
    {"abc", no_argument, nullptr, '2'},
    {"flag", no_argument, &g_flag, 7},
    {nullptr, 0, nullptr, 0},
};

struct Result {
  std::string trace;  // each option, "=arg" when optarg was set, blank-separated; "end" at -1
  int optind;
  std::string argv;   // the vector after the scan, blank-separated
  std::string err;
};

// Takes the arguments by value because the scanner needs writable char pointers and reorders them.
// The pointers refer to the strings in args, so the permuted vector is copied into the Result as
// text before they go away.
Result scan(Kind kind, const char *optstring, std::vector<std::string> args, int opterr = 1) {
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  // The vector ends in a null pointer as main's does; argc doesn't count it.
  argv.push_back(nullptr);
  int argc = (int)args.size();
  pl_getopt_t st;
  pl_getopt_init(&st);
  st.opterr = opterr;
  Result r;
  testing::internal::CaptureStderr();
  // Bounds the calls, so a scanner that never gives -1 leaves a trace without "end" and fails the
  // comparison instead of hanging the test.
  for (int guard = 0; guard < 32; guard++) {
    int c = kind == SHORT  ? pl_getopt_r(&st, argc, argv.data(), optstring)
            : kind == LONG ? pl_getopt_long_r(&st, argc, argv.data(), optstring, kLong, nullptr)
                           : pl_getopt_long_only_r(&st, argc, argv.data(), optstring, kLong, nullptr);
    if (!r.trace.empty()) r.trace += ' ';
    if (c == -1) {
      r.trace += "end";
      break;
    }
    // The values 1 (an operand, under a leading '-') and 0 (a stored flag) are not printable
    // characters, so they are written as digits. The character '1' returned for --ab reads the
    // same in the trace.
    r.trace += c == 1 ? std::string("1") : c == 0 ? std::string("0") : std::string(1, (char)c);
    // Read after each call, so an argument left over from an earlier option would show: "-bvalue
    // -a" must give "b=value a", with nothing after the a.
    if (st.optarg) r.trace += std::string("=") + st.optarg;
  }
  r.err = testing::internal::GetCapturedStderr();
  r.optind = st.optind;
  for (int i = 0; i < argc; i++) r.argv += (i ? " " : "") + std::string(argv[i]);
  return r;
}

struct Row {
  Kind kind;
  const char *optstring;
  std::vector<std::string> args;
  const char *trace;
  int optind;
  const char *argv;
  const char *err;
};

// Blank run that comes before the program name in the "doesn't allow an argument" messages. The
// error text is compared byte for byte, so it must match exactly.
#define NOARG "\t\t\t\t\t\t\t\t\t\t\t  "

// Each expected index is the place of the first operand after permutation. For "p a b -x c -y d"
// both options move ahead of the operands, giving "p -x -y a b c d" and index 3, where a stands. A
// "--" moves forward too: "p x -- -b" becomes "p -- x -b" with index 2, and -b stays an operand.
const Row kRows[] = {
    // short options
    {SHORT, "h", {"p", "-x"}, "? end", 2, "p -x", "p: invalid option -- x\n"},
    {SHORT, "h", {"p", "a", "-h"}, "h end", 2, "p -h a", ""},
    {SHORT, "ab:c::", {"p", "-ab", "x", "-cz", "-c", "y"}, "a b=x c=z c end", 5, "p -ab x -cz -c y", ""},
    {SHORT, "ab:", {"p", "-bvalue", "-a"}, "b=value a end", 3, "p -bvalue -a", ""},
    {SHORT, "ab", {"p", "-a", "--", "-b"}, "a end", 3, "p -a -- -b", ""},
    {SHORT, "ab", {"p", "x", "--", "-b"}, "end", 2, "p -- x -b", ""},
    {SHORT, "ab", {"p", "--"}, "end", 2, "p --", ""},
    {SHORT, "a", {"p", "-", "-a"}, "a end", 2, "p -a -", ""},
    {SHORT, "xy", {"p", "a", "b", "-x", "c", "-y", "d"}, "x y end", 3, "p -x -y a b c d", ""},
    {SHORT, "b:", {"p", "-b"}, "? end", 2, "p -b", "p: option requires an argument -- b\n"},
    {SHORT, ":b:", {"p", "-b"}, ": end", 2, "p -b", ""},
    {SHORT, ":b", {"p", "-z"}, "? end", 2, "p -z", ""},
    {SHORT, "+a", {"p", "x", "-a"}, "end", 1, "p x -a", ""},
    {SHORT, "-a", {"p", "x", "-a", "y"}, "1=x a 1=y end", 4, "p x -a y", ""},
    {SHORT, "a", {"p", "-a:"}, "a ? end", 2, "p -a:", "p: invalid option -- :\n"},
    {SHORT, "h", {"p"}, "end", 1, "p", ""},
    // long options
    {LONG, "", {"p", "--verbose"}, "v end", 2, "p --verbose", ""},
    {LONG, "", {"p", "--verb", "x"}, "v end", 2, "p --verb x", ""},
    {LONG, "", {"p", "--ve"}, "? end", 2, "p --ve", "p: option `--ve' is ambiguous\n"},
    {LONG, "", {"p", "--value=3", "--value", "4"}, "V=3 V=4 end", 4, "p --value=3 --value 4", ""},
    {LONG, "", {"p", "--vex", "a", "--vex=b"}, "X X=b end", 3, "p --vex --vex=b a", ""},
    {LONG, "", {"p", "--value"}, "? end", 2, "p --value", "p: option `--value' requires an argument\n"},
    {LONG, ":", {"p", "--value"}, ": end", 2, "p --value", ""},
    {LONG, "", {"p", "--verbose=1"}, "? end", 2, "p --verbose=1",
     NOARG "p: option `--verbose' doesn't allow an argument\n"},
    {LONG, "", {"p", "--nosuch"}, "? end", 2, "p --nosuch", "p: unrecognized option `--nosuch'\n"},
    {LONG, "", {"p", "--ab"}, "1 end", 2, "p --ab", ""},
    {LONG, "", {"p", "--abc"}, "2 end", 2, "p --abc", ""},
    {LONG, "", {"p", "--a"}, "? end", 2, "p --a", "p: option `--a' is ambiguous\n"},
    {LONG, "", {"p", "--flag"}, "0 end", 2, "p --flag", ""},
    {LONG, "v", {"p", "-v", "x", "--verbose"}, "v v end", 3, "p -v --verbose x", ""},
    // long options with a single dash
    {LONG_ONLY, "", {"p", "-verbose"}, "v end", 2, "p -verbose", ""},
    {LONG_ONLY, "x", {"p", "-x"}, "x end", 2, "p -x", ""},
    {LONG_ONLY, "", {"p", "-nosuch"}, "? end", 2, "p -nosuch", "p: unrecognized option `-nosuch'\n"},
    {LONG_ONLY, "", {"p", "-verbose=1"}, "? end", 2, "p -verbose=1",
     NOARG "p: option `-verbose' doesn't allow an argument\n"},
    {LONG_ONLY, "", {"p", "-v"}, "? end", 2, "p -v", "p: option `-v' is ambiguous\n"},
    // -W name
    {LONG, "W;", {"p", "-W", "verbose"}, "v end", 3, "p -W verbose", ""},
    {LONG, "W;", {"p", "-Wvalue=5"}, "V=5 end", 2, "p -Wvalue=5", ""},
    {LONG, "W;", {"p", "-W", "nosuch"}, "W=nosuch end", 3, "p -W nosuch", ""},
    {LONG, "W;", {"p", "-W", "verbose=1"}, "? end", 3, "p -W verbose=1",
     NOARG "p: option `-W verbose' doesn't allow an argument\n"},
    {LONG, "W;", {"p", "-W", "ve"}, "? end", 3, "p -W ve", "p: option `-W ve' is ambiguous\n"},
    {LONG, "W;", {"p", "-W"}, "? end", 2, "p -W", "p: option requires an argument -- W\n"},
};

}  // namespace

TEST(Getopt, Table) {
  // With the variable set, scanning would stop at the first operand and the messages would say
  // "illegal", so the permuting rows would fail.
  unsetenv("POSIXLY_CORRECT");
  for (const Row &row : kRows) {
    Result r = scan(row.kind, row.optstring, row.args);
    std::string what = std::string(row.optstring) + " |";
    for (auto &a : row.args) what += " " + a;
    EXPECT_EQ(r.trace, row.trace) << what;
    EXPECT_EQ(r.optind, row.optind) << what;
    EXPECT_EQ(r.argv, row.argv) << what;
    EXPECT_EQ(r.err, row.err) << what;
  }
}

TEST(Getopt, InitialStateAndOptopt) {
  pl_getopt_t st;
  pl_getopt_init(&st);
  EXPECT_EQ(st.optind, 1);
  EXPECT_EQ(st.opterr, 1);
  EXPECT_EQ(st.optopt, '?');
  EXPECT_EQ(st.optarg, nullptr);
  char p[] = "p", x[] = "-x";
  char *argv[] = {p, x, nullptr};
  testing::internal::CaptureStderr();
  EXPECT_EQ(pl_getopt_r(&st, 2, argv, "h"), '?');
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "p: invalid option -- x\n");
  // The return value is only '?', so the offending character has to be read from optopt.
  EXPECT_EQ(st.optopt, 'x');
}

// Both an unknown option and a missing argument still return '?'; only the messages go away. A
// leading ':' in the option string differs, as it turns the missing argument into ':'.
TEST(Getopt, OpterrZeroIsSilent) {
  Result r = scan(SHORT, "b:", {"p", "-x", "-b"}, 0);
  EXPECT_EQ(r.trace, "? ? end");
  EXPECT_EQ(r.err, "");
}

TEST(Getopt, PosixlyCorrectStopsAtTheFirstNonOptionAndSaysIllegal) {
  setenv("POSIXLY_CORRECT", "1", 1);
  Result a = scan(SHORT, "h", {"p", "a", "-h"});
  Result b = scan(SHORT, "h", {"p", "-x"});
  // Removed once both scans are done, so that later tests in this process don't run under it.
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(a.trace, "end");
  EXPECT_EQ(a.optind, 1);
  EXPECT_EQ(a.argv, "p a -h");
  EXPECT_EQ(b.err, "p: illegal option -- x\n");
}

TEST(Getopt, LongIndexAndFlag) {
  char p[] = "p", f[] = "--flag", v[] = "--value=9";
  char *argv[] = {p, f, v, nullptr};
  pl_getopt_t st;
  pl_getopt_init(&st);
  int index = -1;
  // The --flag row of the Table test also stores 7 here; without this reset, the check below could
  // pass on that leftover.
  g_flag = 0;
  EXPECT_EQ(pl_getopt_long_r(&st, 3, argv, "", kLong, &index), 0);
  EXPECT_EQ(g_flag, 7);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(pl_getopt_long_r(&st, 3, argv, "", kLong, &index), 'V');
  EXPECT_EQ(index, 1);
  EXPECT_STREQ(st.optarg, "9");
}

// Two scans interleaved keep their own places; a reset starts over.
TEST(Getopt, ScansSideBySideAndReset) {
  char p[] = "p", a[] = "-a", b[] = "-b";
  char *v1[] = {p, a, b, nullptr};
  char *v2[] = {p, b, a, nullptr};
  pl_getopt_t *s1 = pl_getopt_new();
  pl_getopt_t s2;
  pl_getopt_init(&s2);
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(pl_getopt_r(s1, 3, v1, "ab"), 'a');
  EXPECT_EQ(pl_getopt_r(&s2, 3, v2, "ab"), 'b');
  EXPECT_EQ(pl_getopt_r(s1, 3, v1, "ab"), 'b');
  EXPECT_EQ(pl_getopt_r(&s2, 3, v2, "ab"), 'a');
  EXPECT_EQ(pl_getopt_r(s1, 3, v1, "ab"), -1);
  EXPECT_EQ(pl_getopt_r(&s2, 3, v2, "ab"), -1);
  // Both options already stood first, so the earlier scan left v1 in its order and the restarted
  // one finds -a again.
  pl_getopt_init(s1);
  EXPECT_EQ(pl_getopt_r(s1, 3, v1, "ab"), 'a');
  pl_getopt_free(s1);
}
