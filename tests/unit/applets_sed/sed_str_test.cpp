// sed on a string: scripts over texts (line ends, addresses, commands, r
// files), script errors in the caller's record, and the bounded buffer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "applets/editors/editors.h"
#include "applets/libbb/libbb.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/vfile/qxfile.h"

namespace {

// Runs sed scripts over texts and files through sed_str, sed_buf and sed_api_run, and checks the
// output, the codes and the messages. This environment starts the file layer and the applets once
// for all tests and shuts the applets down at the end. A bb_sed_req_t takes options in and brings
// the error back, so calls get a zeroed one of their own. SedRun wraps the simplest route for the
// tables, while Collect gathers the output of the callback route.
class SedEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qxfile_init();
    applets_init();
    bb_log_mode = 0;  // messages only go to the log
  }
  void TearDown() override { applets_exit(); }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new SedEnvironment);

struct Result {
  std::string text;
  int code;
  std::string message;
};

// The returned text belongs to the caller, so it is copied and then released with os_free. A null
// result becomes "<null>", which keeps it apart from an empty text.
Result SedRun(const char *text, const char *script) {
  bb_sed_req_t req{};
  char *out = sed_str(text, script, &req);
  Result r{out ? out : "<null>", req.error.code, req.error.text};
  os_free(out);
  return r;
}

struct Case {
  const char *name, *input, *script, *want;
};

// Doubled backslashes reach sed as one. In the hold space case H collects "\na\nb\nc", d drops
// every line but the last, x fetches the collection and the substitution turns its three line
// feeds into commas. In the N case "a" and "b" are joined, then N finds no line after "c", which
// is printed as it is.
const Case kCases[] = {
    {"global substitution on two lines", "hello\nworld\n", "s/o/0/g", "hell0\nw0rld\n"},
    {"a last line without line feed stays so", "a\nb", "s/b/c/", "a\nc"},
    {"two script lines are two commands", "abc\n", "s/a/A/\ns/c/C/", "AbC\n"},
    {"$d drops the last line", "1\n2\n3\n", "$d", "1\n2\n"},
    {"= numbers each line", "x\ny\n", "=", "1\nx\n2\ny\n"},
    {"a text continued with a backslash", "x\n", "a\\\nfirst\\\nsecond", "x\nfirst\nsecond\n"},
    {"i and c texts", "x\ny\n", "1i top\n2c mid", "top\nx\nmid\n"},
    {"empty matches between characters", "abc\n", "s/x*/-/g", "-a-b-c-\n"},
    {"the n-th match", "abcbdb\n", "s/b/X/2", "abcXdb\n"},
    {"groups are extended syntax", "ab\n", "s/a(b)/[\\1&]/", "[bab]\n"},
    {"ranges and -n through #n", "1\n2\n3\n4\n", "#n\n/2/,/3/p", "2\n3\n"},
    {"hold space joins lines", "a\nb\nc\n", "H;$!d;x;s/\\n/,/g", ",a,b,c\n"},
    {"N on the last line prints and ends", "a\nb\nc\n", "N;s/\\n/+/", "a+b\nc\n"},
    {"q ends after the line", "1\n2\n3\n", "2q", "1\n2\n"},
    {"y translates", "hello\n", "y/hel/HEL/", "HELLo\n"},
    {"empty input gives the empty text", "", "p", ""},
    {"nothing written gives the empty text", "a\n", "d", ""},
};

TEST(SedStr, ScriptsOverTexts) {
  for (const Case &c : kCases) {
    Result r = SedRun(c.input, c.script);
    EXPECT_EQ(r.text, c.want) << c.name;
    EXPECT_EQ(r.code, 0) << c.name;
  }
}

TEST(SedStr, ReadFileAppendsItsLinesAfterEachLine) {
  char path[] = "/tmp/qxsedrXXXXXX";
  // mkstemp writes the real name into path, so the array must be writable and the script can be
  // built only afterwards.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "R1\nR2\n", 6), 6);
  close(fd);
  std::string script = std::string("r ") + path;
  Result r = SedRun("a\nb\n", script.c_str());
  // Removed only after the run, since sed opens the file while it works.
  unlink(path);
  EXPECT_EQ(r.text, "a\nR1\nR2\nb\nR1\nR2\n");
}

struct ErrCase {
  const char *script, *message;
  int run_result;  // sed_api_run: -1 while compiling, 255 while running
};

// A missing label is noticed only when the script runs, hence 255; the other errors stop the
// compilation with -1.
const ErrCase kErrors[] = {
    {"s/a/b", "unmatched '/'", -1},
    {"{p", "unterminated {", -1},
    {"k", "unsupported command k", -1},
    {"1,", "no address after comma", -1},
    {"s/a/b/z", "bad option in substitution expression", -1},
    {"0p", "invalid usage of line address 0", -1},
    {"b nowhere", "can't find label for jump to 'nowhere'", 255},
};

TEST(SedStr, ScriptErrorsLandInTheRecord) {
  for (const ErrCase &e : kErrors) {
    Result r = SedRun("a\n", e.script);
    // A failed script yields an empty text, not null, and code -1 whether it failed in compiling
    // or in running. Only the result of sed_api_run below tells the two apart.
    EXPECT_EQ(r.text, "") << e.script;
    EXPECT_EQ(r.code, -1) << e.script;
    EXPECT_EQ(r.message, e.message) << e.script;

    // A fresh request, so the message checked below cannot be left over from the run above.
    bb_sed_req_t req{};
    req.script = e.script;
    req.input = "a\n";
    req.output_cb = [](const char *, int, void *) { return 0; };
    EXPECT_EQ(sed_api_run(&req), e.run_result) << e.script;
    EXPECT_STREQ(req.error.text, e.message) << e.script;
  }
}

TEST(SedStr, AnErrorLeavesTheNextCallClean) {
  EXPECT_EQ(SedRun("a\n", "s/a/b").code, -1);
  Result r = SedRun("a\n", "s/a/b/");
  EXPECT_EQ(r.text, "b\n");
  EXPECT_EQ(r.code, 0);
}

TEST(SedBuf, FitsOrFailsWithTheBufferEmpty) {
  // The first result needs 9 bytes with its terminator and fits.
  char buf[16];
  bb_sed_req_t req{};
  EXPECT_EQ(sed_buf("abc\ndef\n", buf, sizeof buf, "s/b/B/", &req), 0);
  EXPECT_STREQ(buf, "aBc\ndef\n");

  bb_sed_req_t req2{};
  // Filled beforehand, so the empty text checked below must have been written by sed_buf.
  memset(buf, 'z', sizeof buf);
  // 6 lines of 4 bytes do not fit in 16: no spliced or restarted text
  EXPECT_EQ(sed_buf("aaa\nbbb\nccc\nddd\neee\nfff\n", buf, sizeof buf, "p", &req2), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(req2.error.code, -1);
  EXPECT_NE(std::string(req2.error.text), "");
}

TEST(SedStr, LongLineWithManySubstitutions) {
  // One line of 400000 characters with 100000 matches, far beyond the other cases, so the line and
  // its result have to grow without losing a piece.
  std::string line;
  for (int i = 0; i < 100000; i++) line += "foo.";
  line += '\n';
  Result r = SedRun(line.c_str(), "s/foo/ba/g");
  std::string want;
  for (int i = 0; i < 100000; i++) want += "ba.";
  want += '\n';
  EXPECT_EQ(r.text, want);
}

}  // namespace

namespace {

// Relies on each piece being NUL-terminated, as the length is ignored. The context must point to a
// std::string that outlives the run.
int Collect(const char *text, int, void *ctx) {
  static_cast<std::string *>(ctx)->append(text);
  return 0;
}

TEST(SedApi, FileListOneStreamOrOnePassPerFile) {
  char p1[] = "/tmp/qxsedf1XXXXXX", p2[] = "/tmp/qxsedf2XXXXXX";
  for (char *p : {p1, p2}) {
    int fd = mkstemp(p);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "a\nb\n", 4), 4);
    close(fd);
  }
  const char *files[] = {p1, p2, nullptr};
  // With flags 0 both files form one stream: address 1 matches only the first line of the first
  // file and $ only the last line of the second. With 1 each file is a pass of its own, so both
  // addresses match again in the second file.
  for (uint32_t flags : {0u, 1u}) {
    std::string out;
    bb_sed_req_t req{};
    req.flags = flags;
    req.script = "1s/^/first /;$s/$/ last/";
    req.files = files;
    req.output_cb = Collect;
    req.out_ctx = &out;
    EXPECT_EQ(sed_api_run(&req), 0);
    EXPECT_EQ(out, flags ? "first a\nb last\nfirst a\nb last\n" : "first a\nb\na\nb last\n") << flags;
  }
  unlink(p1);
  unlink(p2);
}

TEST(SedApi, ARequestWithoutInputIsRefused) {
  bb_sed_req_t req{};
  req.script = "p";
  req.output_cb = Collect;
  std::string out;
  req.out_ctx = &out;
  // Neither a text nor a file list is set. The call returns 255 with the error recorded, and the
  // callback receives nothing.
  EXPECT_EQ(sed_api_run(&req), 255);
  EXPECT_EQ(req.error.code, -1);
  EXPECT_EQ(out, "");
}

}  // namespace
