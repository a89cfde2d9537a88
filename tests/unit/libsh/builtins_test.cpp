// The built-in commands through a recording session: texts, statuses and
// end-of-command bytes, as tables of command lines.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "liblog/log2.h"
#include "libpal/value/dvar.h"
#include "libsh/libsh_builtin.h"
#include "libsh/libsh_env.h"
#include "sh_fixture.h"

using std::string;

namespace {

// Command lines go through the fixture's run(), which empties the recorded output before
// executing, so out() holds the output of the latest line alone. Rows of a table share one session
// and run in order, so what one row leaves behind is there for the next. The fixture restarts the
// library for each test, but the log level, the working directory and the exit hook are put back
// by the tests that change them. The Source tests also write script files to a temporary directory
// and compare what running them records.
struct Row {
  const char *line;
  int status;
  string out;  // with "\0" for each end-of-command byte
};

}  // namespace

class Builtins : public ShellTest {
 protected:
  // EXPECT rather than ASSERT lets the rows after a failing one still run, and the streamed
  // command line tells which row failed.
  void check(const Row *rows, size_t n) {
    for (size_t i = 0; i < n; i++) {
      EXPECT_EQ(run(rows[i].line), rows[i].status) << rows[i].line;
      EXPECT_EQ(out(), rows[i].out) << rows[i].line;
    }
  }
};

const char kSetUsage[] =
    "Set public options\nset log.level [verb|dbg|info|noti|warn|err|crit] -- Set log output level\n";
const char kShowUsage[] =
    "Show the status of the program\nshow info -- View program running global info\n"
    "show memory -- View program memory stats\nshow llog -- show last log\n"
    "show dvar -- View program Dynamic variable\n";
// RegisteredItems expects its own item's line directly after this text, so this must stay the
// whole listing without registered items, ending in a newline.
const char kCallUsage[] =
    "call application commands\ncall kill -- Execute exit() to exit the process\n"
    "call null -- null memory access exception\ncall thread_except -- Thread exception handling test\n"
    "call stack_over -- Test thread stack exceeded limit\ncall tlog -- Test All log level output\n";

// Wrong argument counts differ by command: show prints its usage with status 0, while set and call
// return -1 with theirs. An unknown item name gives -12 for all three.
TEST_F(Builtins, ShowSetCallStatuses) {
  const Row rows[] = {
      {"show", 0, Z(kShowUsage)},
      {"show info memory", 0, Z(kShowUsage)},
      {"show nosuch", -12, Z("error: The show variable 'nosuch' does not exist\n")},
      {"show memory", 0, Z("")},
      {"set", -1, Z(kSetUsage)},
      {"set -h", 0, Z(kSetUsage)},
      {"set log.level", -1, Z(kSetUsage)},
      {"set a b c", -1, Z(kSetUsage)},
      {"set nosuch 1", -12, Z("error: The set variable 'nosuch' does not exist\n")},
      {"call", -1, Z(kCallUsage)},
      {"call nosuch x", -12, Z("error: The call func 'nosuch' does not exist\n")},
  };
  check(rows, sizeof rows / sizeof rows[0]);
}

TEST_F(Builtins, SetLogLevelRoundTrip) {
  // The level found here is restored on the last line. The checks in between are EXPECTs, which do
  // not leave the test on failure, so the restore is still reached.
  int before = log2_get_level(nullptr);
  EXPECT_EQ(run("set log.level warn;show dvar"), 0);
  EXPECT_EQ(out(), Z("") + Z("log.level=warn\n"));
  EXPECT_EQ(log2_get_level(nullptr), LOG_LV_WARN);
  // Whatever the refused value puts on stderr is captured and dropped; only the session's output
  // is checked, and the level must still be warn afterwards.
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("set log.level loud"), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(out(), Z("error: invalid param [loud]\n\n"));
  EXPECT_EQ(log2_get_level(nullptr), LOG_LV_WARN);
  log2_set_level(nullptr, before);
}

namespace {
// Starts at -1 so that a handler that never ran cannot be mistaken for one called with no
// arguments.
int g_item_argc = -1;
string g_item_args;
// The 7 must come back as the status of the whole command line. The handler sees the item name as
// argv[0], not "call": "call probe a b" arrives as 3 arguments, "probe a b".
int item_proc(libsh_ctx *ctx, int argc, char **argv) {
  g_item_argc = argc;
  g_item_args.clear();
  for (int i = 0; i < argc; i++) g_item_args += string(i ? " " : "") + argv[i];
  ctx->printf(ctx->conn, "item ran\n");
  return 7;
}
fvar_t g_item{"probe", "Test item", item_proc};
// Returns a new heap copy on each call, which its receiver can free; a plain literal could not be
// freed.
char *show_probe() { return strdup("probe text\n"); }
rvar_t g_show{"probe", "Test show item", show_probe};
int g_int_value = 4;
dvar_t g_int_var{"test.n", 0, "", "A number", nullptr, nullptr, {}};
}  // namespace

TEST_F(Builtins, RegisteredItems) {
  ASSERT_EQ(libsh_fvar_add(&g_item), 0);
  ASSERT_EQ(libsh_rvar_add(&g_show), 0);
  // The variable is bound by pointer to g_int_value before it is registered, so "set test.n 12"
  // changes the C variable itself from 4 to 12.
  g_int_var.value.type = VALUE_TYPE_INT_PTR;
  g_int_var.value.v.pi = &g_int_value;
  ASSERT_EQ(libsh_dvar_add(&g_int_var), 0);
  EXPECT_EQ(run("call probe a b"), 7);
  EXPECT_EQ(out(), Z("item ran\n"));
  EXPECT_EQ(g_item_argc, 3);
  EXPECT_EQ(g_item_args, "probe a b");
  EXPECT_EQ(run("call"), -1);
  EXPECT_EQ(out(), Z((string(kCallUsage) + "call probe -- Test item\n").c_str()));
  EXPECT_EQ(run("show probe"), 0);
  EXPECT_EQ(out(), Z("probe text\n"));
  EXPECT_EQ(run("set test.n 12;show dvar"), 0);
  EXPECT_EQ(g_int_value, 12);
  // The set part writes only its end byte, hence the leading Z(""). log.level is listed first
  // because it was registered when the library started.
  EXPECT_EQ(out(), Z("") + Z(("log.level=" + string(log2_get_level_str(nullptr)) + "\ntest.n=12\n").c_str()));
  char *json = libsh_dvar_json();
  ASSERT_NE(json, nullptr);
  // The closing " ]" in the searched text pins test.n as the last entry. Its value appears as the
  // string "12" although the variable is an int.
  EXPECT_NE(string(json).find("{\"desc\":\"A number\",\"name\":\"test.n\",\"value\":\"12\",\"type\":\"string\"} ]"),
            string::npos);
  free(json);
}

// Options count only at the front and may be joined, as in "-ne". The first word that is not an
// option ends them, so "-x", "-" and "--" are printed, and so is the -n in "echo x -n". Between -e
// and -E the later one wins, even inside one word: -eE leaves escapes off, -Ee turns them on. Help
// returns 1 here, unlike the 0 of pwd and unset.
TEST_F(Builtins, Echo) {
  // Backslashes are doubled for C++, so the shell sees \101, octal for 65, and prints "A". In \400
  // only the digits 40 are taken, octal for 32, a space, and the last 0 stays as text. Unknown
  // escapes such as \x and \q keep their backslash.
  const Row rows[] = {
      {"echo", 0, Z("\n")},
      {"echo a b", 0, Z("a b\n")},
      {"echo  a   b ", 0, Z("a b\n")},
      {"echo -n a b", 0, Z("a b")},
      {"echo -n \"a  \"", 0, Z("a  ")},  // the write path trims what the session sends, not echo
      {"echo -e a\\cb", 0, Z("ab")},
      {"echo -e a\\tb\\101\\\\x", 0, Z("a\tbA\\x\n")},
      {"echo -e -E a\\tb", 0, Z("a\\tb\n")},
      {"echo -eE a\\tb", 0, Z("a\\tb\n")},
      {"echo -Ee a\\tb", 0, Z("a\tb\n")},
      {"echo -ne x\\n", 0, Z("x\n")},
      {"echo -x y", 0, Z("-x y\n")},
      {"echo -n -x y", 0, Z("-x y")},
      {"echo - x", 0, Z("- x\n")},
      {"echo -- x", 0, Z("-- x\n")},
      {"echo x -n", 0, Z("x -n\n")},
      {"echo -e a\\0b", 0, Z("ab\n")},
      {"echo -e a\\ b", 0, Z("a\\ b\n")},
      {"echo -e \\x41\\q", 0, Z("\\x41\\q\n")},
      {"echo -e \\400", 0, Z(" 0\n")},
      {"echo a\\tb", 0, Z("a\\tb\n")},
      {"echo -h", 1, Z("echo [opt] [string|var]...\nEcho the STRING(s) to output\n\t-h Display this help\n")},
      {"echo -nh x", 1, Z("echo [opt] [string|var]...\nEcho the STRING(s) to output\n\t-h Display this help\n")},
  };
  check(rows, sizeof rows / sizeof rows[0]);
}

TEST_F(Builtins, PwdAndCd) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(run("pwd"), 0);
  EXPECT_EQ(out(), Z((string(cwd) + "\n").c_str()));
  EXPECT_EQ(run("pwd -h"), 0);
  EXPECT_EQ(out(), Z("pwd\nPrint working directory\n\t-h Display this help\n"));

  // cd is in no table: its handler is called directly.
  char dir[] = "/tmp/qxcdXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char a0[] = "cd", a1[4096], dash[] = "-", a2[] = "x";
  snprintf(a1, sizeof a1, "%s", dir);
  char *v1[] = {a0, a1, nullptr};
  g_out.clear();
  // The option parser's state lives in ctx and is shared by these direct calls, so it is reset
  // before each one.
  pl_getopt_init(&ctx.getopt);
  EXPECT_EQ(libsh_cmd_cd(&ctx, 2, v1), 0);
  char now[4096];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_STREQ(now, dir);
  EXPECT_STREQ(libsh_getenv("OLDPWD"), cwd);
  char *v2[] = {a0, dash, nullptr};
  pl_getopt_init(&ctx.getopt);
  // "cd -" returns to the OLDPWD stored by the first call. It also puts the process back in its
  // starting directory, so the temporary one can be removed and later tests are not affected.
  EXPECT_EQ(libsh_cmd_cd(&ctx, 2, v2), 0);
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_STREQ(now, cwd);
  char *v3[] = {a0, a1, a2, nullptr};
  pl_getopt_init(&ctx.getopt);
  EXPECT_EQ(libsh_cmd_cd(&ctx, 3, v3), -1);
  // Nothing has cleared g_out since before the first cd, so this equality also shows that both
  // successful changes wrote nothing. There is no end byte because exec_line was not involved.
  EXPECT_EQ(out(), "cd: too many arguments\n");
  // Removing the directory turns its name into a missing path for the last call.
  rmdir(dir);
  char gone[4096];
  snprintf(gone, sizeof gone, "%s", dir);
  char *v4[] = {a0, gone, nullptr};
  g_out.clear();
  pl_getopt_init(&ctx.getopt);
  EXPECT_EQ(libsh_cmd_cd(&ctx, 2, v4), -1);
  EXPECT_EQ(out(), string("cd: ") + dir + " err: [No such file or directory]\n");
}

TEST_F(Builtins, EnvUnsetAndAssignments) {
  EXPECT_EQ(run("QX_T1=one;QX_T2=two words;QX_T3=3"), 0);
  EXPECT_EQ(out(), "");  // assignments write no end byte
  EXPECT_STREQ(libsh_getenv("QX_T2"), "two words");
  // Unsetting a name twice, or one that was never set, is no error.
  EXPECT_EQ(run("unset QX_T1 QX_T1 QX_NONE"), 0);
  EXPECT_EQ(out(), Z(""));
  EXPECT_EQ(libsh_getenv("QX_T1"), nullptr);
  EXPECT_EQ(run("env"), 0);
  string env = out();
  size_t p2 = env.find("QX_T2=two words\n"), p3 = env.find("QX_T3=3\n");
  EXPECT_NE(p2, string::npos);
  EXPECT_LT(p2, p3);  // order kept after the removal
  EXPECT_EQ(env.find("QX_T1="), string::npos);
  EXPECT_EQ(getenv("QX_T2"), nullptr);  // the process environment never sees them
  EXPECT_EQ(run("unset"), -1);
  EXPECT_EQ(out(), Z("unsetenv: Too few arguments\n"));
  EXPECT_EQ(run("unset -h"), 0);
  EXPECT_EQ(out(), Z("unset [var ...]\nCancel environment variable\n\t-h Display this help\n"));
}

TEST_F(Builtins, ExitAndQuit) {
  int hook_calls = 0;
  // A lambda without captures can be passed as a plain function pointer, so the hook reaches the
  // counter through this static pointer.
  static int *calls;
  calls = &hook_calls;
  libsh_set_exit_hook([]() {
    (*calls)++;
    return 0;
  });
  EXPECT_EQ(run("echo a;quit;echo b"), 0);
  EXPECT_EQ(out(), Z("a\n") + Z("") + Z(""));
  EXPECT_EQ(ctx.exit_flag, 1);
  EXPECT_EQ(hook_calls, 0);
  // Cleared so that the check further down can show that the help forms of exit and quit do not
  // set it.
  ctx.exit_flag = 0;
  EXPECT_EQ(run("help exit;help quit;exit -h"), 0);
  EXPECT_EQ(out(), Z("exit\nExit the service program\n\t-h Display this help\n") +
                       Z("quit\nQuit the current session\n\t-h Display this help\n") +
                       Z("exit\nExit the service program\n\t-h Display this help\n"));
  EXPECT_EQ(ctx.exit_flag, 0);
  EXPECT_EQ(hook_calls, 0);
  EXPECT_EQ(run("exit;echo b"), 0);
  EXPECT_EQ(out(), Z("") + Z(""));
  EXPECT_EQ(ctx.exit_flag, 1);
  EXPECT_EQ(hook_calls, 1);
  // The hook must go before the test returns: calls points at hook_calls, a local that ends with
  // this function.
  libsh_set_exit_hook(nullptr);
}

TEST_F(Builtins, Help) {
  EXPECT_EQ(run("help pwd"), 0);
  EXPECT_EQ(out(), Z("pwd\nPrint working directory\n\t-h Display this help\n"));
  EXPECT_EQ(run("? unset"), 0);
  EXPECT_EQ(out(), Z("unset [var ...]\nCancel environment variable\n\t-h Display this help\n"));
  EXPECT_EQ(run("help show"), 0);  // show takes "-h" as an item name
  EXPECT_EQ(out(), Z("error: The show variable '-h' does not exist\n"));
  EXPECT_EQ(run("help nosuch"), 0);
  string list = out();
  // rfind with position 0 matches only at the very start, so the list must begin with show, its
  // name padded to 10 columns.
  EXPECT_EQ(list.rfind("show      \tShow the status of the program\n", 0), 0u);
  EXPECT_NE(list.find("?         \tSynonym for `help'\n\nFor more information, type 'help command' for each "
                      "command.\ne.g. help pwd\n"),
            string::npos);
  EXPECT_EQ(run("help"), 0);
  EXPECT_EQ(out(), list);
}

class Source : public ShellTest {
 protected:
  string dir;
  void SetUp() override {
    ShellTest::SetUp();
    char t[] = "/tmp/qxsrcXXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    dir = t;
  }
  void TearDown() override {
    system(("rm -rf " + dir).c_str());
    ShellTest::TearDown();
  }
  string file(const char *name, const string &text) {
    string p = dir + "/" + name;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(p) << text;
    return p;
  }
};

TEST_F(Source, LinesCommentsBlanksLongLinesAndExit) {
  string inner = file("inner", "echo inner\n");
  string p = file("main", "# a comment\necho one\n\n  \t\necho two;#skipped\necho " + string(5000, 'x') +
                              "\necho " + string(4090, 'y') + "\nsource " + inner + "\nquit\necho after\n");
  // The quit inside the file also ends the calling line, so neither "echo after" nor "echo next"
  // may show up in the output.
  EXPECT_EQ(run(("source " + p + ";echo next").c_str()), 0);
  string want = Z("one\n") + Z("two\n") + "source: [" + p + "] line 6 longer than 4095 bytes: not run\n" +
                Z((string(4090, 'y') + "\n").c_str()) + Z("inner\n") + Z("") + Z("") + Z("") + Z("");
  // echo inner, the inner source, quit (its own end byte and the command's), the outer source
  EXPECT_EQ(out(), want);
  EXPECT_EQ(ctx.exit_flag, 1);
}

TEST_F(Source, StatusesAndMissingFiles) {
  string a = file("a", "echo a\n");
  const char *usage = "source [opt] [file]...\nExec commands from file\n-h: Display this help\n";
  EXPECT_EQ(run("source"), 1);
  EXPECT_EQ(out(), Z(usage));
  EXPECT_EQ(run("source -h"), 0);
  EXPECT_EQ(out(), Z(usage));
  // The first file that cannot be opened ends the command, so the existing second file is not run.
  EXPECT_EQ(run(("source " + dir + "/none " + a).c_str()), -1);
  EXPECT_EQ(out(), Z(("open:[" + dir + "/none] error:No such file or directory\n").c_str()));
  // Running one file twice in a row is allowed; the depth limit concerns files sourced from within
  // each other.
  EXPECT_EQ(run(("source " + a + " " + a).c_str()), 0);
  EXPECT_EQ(out(), Z("a\n") + Z("a\n") + Z(""));
}

TEST_F(Source, FileSourcingItselfStops) {
  string p = dir + "/self";
  file("self", "source " + p + "\n");
  // Reaching the nesting limit shows only as a message; the outermost command still returns 0.
  EXPECT_EQ(run(("source " + p).c_str()), 0);
  EXPECT_NE(out().find("nested more than 16 files deep: not run\n"), string::npos);
}
