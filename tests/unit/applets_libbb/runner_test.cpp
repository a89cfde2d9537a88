// The applet runner: exit codes of normal ends, deaths, usage and help
// requests, failed allocations, the die hook, unwinding, the string-entry
// frame, and what one run leaves (or must not leave) for the next.
#include <cerrno>
#include <cstring>
#include <new>

#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_num.h"
#include "applets/libbb/bb_sys.h"
#include "libpal/os/posix/os_fd.h"
#include "bb_fixture.h"
#include "libpal/os/posix/os_file.h"

namespace {

TEST(AppletRun, ReturnsMainsResultUnchanged) {
  // 300 and -2 do not fit the eight bits of a process exit status (300 would become 44), so they
  // show that the runner does not cut the result down.
  for (int v : {0, 1, 7, 300, -2}) EXPECT_EQ(RunApplet("cut", {}, [v](int, char **) { return v; }), v) << v;
}

TEST(AppletRun, PassesArgumentVector) {
  int seen = 0;
  RunApplet("cut", {"-f", "2"}, [&](int argc, char **argv) {
    // The name counts as an argument, so two options give 3, and argv ends with a null pointer as
    // it does for a real main.
    seen = argc;
    EXPECT_STREQ(argv[0], "cut");
    EXPECT_STREQ(argv[2], "2");
    EXPECT_EQ(argv[3], nullptr);
    return 0;
  });
  EXPECT_EQ(seen, 3);
  // The name is left in place after the run.
  EXPECT_STREQ(bb_applet_name, "cut");
}

// Every way of dying, and the status the run returns for it.
TEST(AppletRun, DeathStatuses) {
  struct row {
    const char *what;
    std::function<int(int, char **)> body;
    int status;
  } rows[] = {
      {"fatal error", [](int, char **) -> int { bb_error_msg_and_die("broken"); }, 1},
      {"usage error", [](int, char **) -> int { bb_show_usage(); }, 1},
      {"own code first", [](int, char **) -> int { bb_exit_code = 2; bb_error_msg_and_die("x"); }, 2},
      {"sed's code", [](int, char **) -> int { bb_exit_code = 4; bb_show_usage(); }, 4},
      {"flush and exit 3", [](int, char **) -> int { bb_flush_stdout_and_exit(3); }, 3},
      {"flush and exit 256", [](int, char **) -> int { bb_flush_stdout_and_exit(256 + 5); }, 5},
      {"flush and exit ok", [](int, char **) -> int { bb_flush_stdout_and_exit_ok(); }, 0},
      {"out of memory", [](int, char **) -> int { bb_die_oom(); }, 1},
      {"plain die", [](int, char **) -> int { bb_die(); }, 1},
  };
  for (auto &r : rows) {
    FdCapture err(2);
    // A death returns bb_exit_code, which is 1 unless the applet set it first, as the rows with 2
    // and 4 do. The flushing exits carry their own status, cut to eight bits: 256 + 5 comes back
    // as 5.
    EXPECT_EQ(RunApplet("cut", {}, r.body), r.status) << r.what;
  }
}

TEST(AppletRun, FatalMessageOnStderrAndInLog) {
  FdCapture err(2);
  LogHook log;
  EXPECT_EQ(RunApplet("cut", {}, [](int, char **) -> int { bb_error_msg_and_die("bad list %d", 7); }), 1);
  EXPECT_EQ(err.Text(), "cut: bad list 7\n");
  // The whole log record is compared, including the source name and number, so moving the logging
  // call changes this expectation. The text lacks the "cut: " prefix that stderr has.
  EXPECT_EQ(log.calls(), (std::vector<LogCall>{
                            {LOG_LV_ERR, "tag", "src/lib/applets/libbb/verror_msg", 99, "bb_verror_msg", "bad list 7\n"}}));
}

TEST(AppletRun, HelpRequestsOnlyInFirstArgument) {
  struct row {
    std::vector<std::string> args;
    bool help;
  } rows[] = {{{"--help"}, true}, {{"-h"}, true}, {{"--help", "x"}, true}, {{"-h", "-s"}, true},
              {{"x", "--help"}, false}, {{"-hh"}, false}, {{"--help="}, false}, {{"-H"}, false}};
  for (auto &r : rows) {
    FdCapture err(2);
    bool ran = false;
    int st = RunApplet("cut", r.args, [&](int, char **) {
      ran = true;
      // 9 is a result that a help request never gives, so the status also shows whether the body
      // ran.
      return 9;
    });
    std::string text = err.Text();
    EXPECT_EQ(ran, !r.help) << r.args[0];
    EXPECT_EQ(st, r.help ? 0 : 9) << r.args[0];
    // Searching backwards from position 0 makes this a test for the start of the text. The quotes
    // and the backslash with n are literally part of the output.
    EXPECT_EQ(text.rfind("\"Print selected fields from FILEs to stdout\\n\"\n", 0) == 0, r.help) << text;
  }
}

TEST(AppletRun, HelpOfNameWithoutUsageLogsNoHelp) {
  FdCapture err(2);
  LogHook log;
  // Help still counts as answered for a name without a usage text: the status is 0, not the body's
  // 5, and the gap appears just as a debug entry in the log.
  EXPECT_EQ(RunApplet("tree", {"--help"}, [](int, char **) { return 5; }), 0);
  EXPECT_EQ(err.Text(), "");
  EXPECT_EQ(log.calls(),
            (std::vector<LogCall>{{LOG_LV_DBG, "tag", "src/lib/applets/libbb/libbb", 41, "bb_show_usage", "no help"}}));
}

TEST(AppletRun, UsageErrorAfterOwnCodeGoesToStderr) {
  FdCapture err(2);
  EXPECT_EQ(RunApplet("sort", {"-Q"}, [](int, char **) -> int {
              bb_exit_code = 2;
              bb_show_usage();
            }),
            2);
  // The same text as for a help request, but the status keeps the 2 that the applet set before
  // asking for it.
  EXPECT_EQ(err.Text().rfind("\"Sort lines of text\\n\"\n", 0), 0u);
}

TEST(AppletRun, FailedCxxAllocationIsOutOfMemory) {
  FdCapture err(2);
  // The exception must not leave RunApplet; it is turned into the message and status of a fatal
  // error.
  EXPECT_EQ(RunApplet("cut", {}, [](int, char **) -> int { throw std::bad_alloc(); }), 1);
  EXPECT_EQ(err.Text(), "cut: out of memory\n");
  // Even an applet that had set success before cannot report it.
  FdCapture err2(2);
  EXPECT_EQ(RunApplet("cut", {}, [](int, char **) -> int {
              bb_exit_code = 0;
              throw std::bad_alloc();
            }),
            1);
}

TEST(AppletRun, DestructorsRunOnTheWayBack) {
  struct mark {
    bool *flag;
    ~mark() { *flag = true; }
  };
  bool destroyed = false;
  FdCapture err(2);
  RunApplet("cut", {}, [&](int, char **) -> int {
    // Lives in the frame that dies. If a death jumped out without unwinding, its destructor would
    // be skipped and the flag would stay false.
    mark m{&destroyed};
    bb_error_msg_and_die("x");
  });
  EXPECT_TRUE(destroyed);
}

// Global because CountHook takes no argument through which it could reach a counter in the test.
int g_hook_runs;
void CountHook() { g_hook_runs++; }

TEST(AppletRun, DieHookRunsBeforeReturnAndStays) {
  g_hook_runs = 0;
  // Set once for three runs: the two deaths count and the normal end does not, so a runner that
  // cleared the hook after a run would leave the count at 1.
  bb_die_hook = CountHook;
  FdCapture err(2);
  RunApplet("sed", {}, [](int, char **) -> int { bb_die(); });
  RunApplet("cut", {}, [](int, char **) -> int { bb_die(); });
  RunApplet("cut", {}, [](int, char **) { return 0; });  // no death, no hook
  // Removed before the check, or deaths in later tests would go on calling CountHook.
  bb_die_hook = nullptr;
  EXPECT_EQ(g_hook_runs, 2);
}

TEST(AppletRun, NohelpFrame) {
  // A marker value: this frame reports through its result alone and must leave the exit code of
  // ordinary runs as it was.
  bb_exit_code = 42;
  int a = 3, b = 4;
  auto add = [](void *x, void *y) { return *static_cast<int *>(x) + *static_cast<int *>(y); };
  // The two pointers reach the function unchanged and its result comes back unchanged, 3 + 4 = 7.
  EXPECT_EQ(applet_run_nohelp(add, "awk", &a, &b), 7);
  FdCapture err(2);
  auto die = [](void *, void *) -> int { bb_error_msg_and_die("Unexpected token"); };
  // A death in this frame gives 255 where RunApplet would give 1, and running out of memory below
  // gives the same 255.
  EXPECT_EQ(applet_run_nohelp(die, "awk", nullptr, nullptr), 255);
  EXPECT_EQ(err.Text(), "awk: Unexpected token\n");
  EXPECT_EQ(bb_exit_code, 42);  // untouched by this frame
  EXPECT_STREQ(bb_applet_name, "awk");
  FdCapture err2(2);
  auto oom = [](void *, void *) -> int { throw std::bad_alloc(); };
  EXPECT_EQ(applet_run_nohelp(oom, "sed", nullptr, nullptr), 255);
}

TEST(AppletRun, ExitCodeStartsOverEachRun) {
  FdCapture err(2);
  RunApplet("grep", {}, [](int, char **) -> int { bb_exit_code = 2; bb_die(); });
  // The 2 left by the grep run must not show here; a death without its own code is 1 again.
  EXPECT_EQ(RunApplet("cut", {}, [](int, char **) -> int { bb_die(); }), 1);
}

TEST(AppletRun, ArenaEmptiedAfterEveryRun) {
  ASSERT_NE(bb_lbuf, nullptr);
  uint64_t inside = 0;
  RunApplet("cut", {}, [&](int, char **) {
    for (int i = 0; i < 100; i++) bb_xstrdup("some text");
    // Counted inside the run, because the arena is already empty when RunApplet returns. At least
    // 100 is asked for, which leaves room for other allocations of the run.
    inside = lbuf_get_count(bb_lbuf);
    return 0;
  });
  EXPECT_GE(inside, 100u);
  EXPECT_EQ(lbuf_get_count(bb_lbuf), 0u);
  FdCapture err(2);
  // The same for a run that ends by dying, where the applet gets no chance to free its block.
  RunApplet("cut", {}, [&](int, char **) -> int {
    bb_xmalloc(1000);
    bb_error_msg_and_die("x");
  });
  EXPECT_EQ(lbuf_get_count(bb_lbuf), 0u);
}

TEST(AppletRun, PipelineKeepsArenaUntilItEnds) {
  // Between this call and applets_system3_after a run that ends leaves its allocations in the
  // arena, so later stages can use them. The closing call empties the arena but keeps it.
  applets_system3_before();
  RunApplet("cut", {}, [](int, char **) {
    bb_xstrdup("stage one");
    return 0;
  });
  EXPECT_GT(lbuf_get_count(bb_lbuf), 0u);
  applets_system3_after();
  EXPECT_NE(bb_lbuf, nullptr);
  EXPECT_EQ(lbuf_get_count(bb_lbuf), 0u);
  // A plain run after the pipeline still allocates normally.
  EXPECT_EQ(RunApplet("cut", {}, [](int, char **) { return bb_xstrdup("x") ? 0 : 1; }), 0);
}

TEST(AppletRun, PipelineBeforeCreatesMissingArena) {
  // Drops the arena, so that the pipeline call below has to create one.
  applets_exit();
  EXPECT_EQ(bb_lbuf, nullptr);
  applets_system3_before();
  EXPECT_NE(bb_lbuf, nullptr);
  applets_system3_after();
  EXPECT_NE(bb_lbuf, nullptr);
  applets_exit();
  applets_exit();  // twice is harmless
  // Puts back the arena that the other tests expect, and the second call shows that repeating it
  // does no harm.
  applets_init();
  applets_init();
  EXPECT_NE(bb_lbuf, nullptr);
}

TEST(AppletRun, TextRingForgottenWithArena) {
  const char *kept = nullptr;
  RunApplet("du", {}, [&](int, char **) {
    kept = bb_human_size(1536, 1, 0);
    return 0;
  });
  // The ring slot held a text of the last run; storing new texts must not
  // free it again (it went with the arena).
  RunApplet("du", {}, [&](int, char **) {
    // Nine texts go round the ring of four more than twice, so each slot is replaced, including
    // the one that last held a text of the earlier run.
    for (int i = 0; i < 9; i++) bb_human_size(2048, 1, 0);
    return 0;
  });
  (void)kept;
  EXPECT_EQ(lbuf_get_count(bb_lbuf), 0u);
}

TEST(AppletRun, OptionStateDoesNotLeak) {
  uint32_t first = 0, second = 0;
  RunApplet("rm", {"-f", "a"}, [&](int, char **argv) {
    // The result has one bit per letter in the order of the option string; f is the first letter,
    // so -f alone gives 1.
    first = bb_getopt_flags(argv, "^fiRrv\0f-i:i-f");
    return 0;
  });
  RunApplet("rm", {"x"}, [&](int, char **argv) {
    second = bb_getopt_flags(argv, "^fiRrv\0f-i:i-f");
    // With no options given the scan stops at the first argument. A position left over from the
    // run before, which had one option, would show here.
    EXPECT_EQ(optind, 1);
    return 0;
  });
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 0u);
}

TEST(AppletRun, ScratchClearedBetweenRuns) {
  RunApplet("ls", {}, [](int, char **) {
    // A non-zero fill over the whole scratch area, so the next run would see whatever part was not
    // cleared.
    memset(bb_applet_scratch, 0x5a, sizeof bb_applet_scratch);
    return 0;
  });
  RunApplet("ls", {}, [](int, char **) {
    for (char c : bb_applet_scratch) EXPECT_EQ(c, 0);
    return 0;
  });
}

TEST(AppletRun, StandardInputPutBackAfterReopen) {
  char path[] = "/tmp/qxbbinXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "a\r\nb\n", 5), 5);
  close(fd);
  ASSERT_NE(qx_stdin, nullptr);
  uintptr_t std_in = reinterpret_cast<uintptr_t>(os_file_get_std(0));
  // Checks the starting state: the stream must be on the standard object now, or the same check
  // after the run would prove nothing.
  ASSERT_EQ(qx_stdin->handle, std_in);
  FdCapture err(2);
  std::string line;
  RunApplet("od", {path}, [&](int, char **argv) -> int {
    bb_xfreopen(argv[1], "r", qx_stdin);
    size_t n;
    char *l = bb_get_chunk(qx_stdin, &n);
    // Copied with its length while the run lasts.
    line.assign(l, n);
    // The applet dies without closing or restoring the stream, so putting it back is left to the
    // runner.
    bb_error_msg_and_die("dies with stdin on its file");
  });
  EXPECT_EQ(line, "a\r\n");  // read as binary: the CR stays
  ASSERT_NE(qx_stdin, nullptr);
  EXPECT_EQ(qx_stdin->handle, std_in);
  unlink(path);
}

}  // namespace

namespace {

TEST(AppletRun, DescriptorsLeftOpenAreClosed) {
  // Opened before the run, to show that cleanup closes what the run opened and not every
  // descriptor.
  int kept_before = os_fd_open("/dev/null", OS_O_RDONLY);  // opened outside any run: untouched
  ASSERT_GE(kept_before, 3);
  std::vector<int> opened;
  FdCapture err(2);
  RunApplet("cat", {}, [&](int, char **) -> int {
    for (int i = 0; i < 5; i++) opened.push_back(bb_xopen("/dev/null", OS_O_RDONLY));
    // One of the five is closed by the applet itself, so the cleanup has to cope with a descriptor
    // that is already gone.
    bb_xclose(opened[1]);
    bb_error_msg_and_die("dies with four descriptors open");
  });
  for (int fd : opened) EXPECT_EQ(os_fd_get(fd), nullptr) << fd;
  EXPECT_NE(os_fd_get(kept_before), nullptr);
  os_fd_close(kept_before);
}

TEST(AppletRun, StandardDescriptorsPutBack) {
  // An applet that closes descriptor 0 and opens its file there, or closes
  // 1 and leaves it empty, leaves the next command the standard objects.
  char path[] = "/tmp/qxbbstdXXXXXX";
  int tmp = mkstemp(path);
  ASSERT_GE(tmp, 0);
  close(tmp);
  // The standard objects must be in place before the run for the comparison afterwards to mean
  // anything.
  for (int fd = 0; fd < 3; fd++) ASSERT_EQ(os_fd_get(fd), os_file_get_std(fd)) << fd;
  FdCapture err(2);
  RunApplet("uniq", {path}, [](int, char **argv) -> int {
    bb_xclose(0);
    // The file lands on 0 because that number has just been freed, which is how an applet
    // redirects its own input.
    EXPECT_EQ(bb_xopen(argv[1], OS_O_RDONLY), 0);
    bb_xclose(1);
    bb_error_msg_and_die("dies with descriptor 0 on its file and 1 closed");
  });
  for (int fd = 0; fd < 3; fd++) EXPECT_EQ(os_fd_get(fd), os_file_get_std(fd)) << fd;
  ASSERT_NE(qx_stdin, nullptr);
  // The stream is checked as well as the descriptor table, since each could be restored without
  // the other.
  EXPECT_EQ(qx_stdin->handle, reinterpret_cast<uintptr_t>(os_file_get_std(0)));
  ASSERT_NE(qx_stdout, nullptr);
  EXPECT_EQ(qx_stdout->handle, reinterpret_cast<uintptr_t>(os_file_get_std(1)));
  unlink(path);
}

TEST(AppletRun, ConfigParserStreamClosedWithTheRun) {
  // A parser left open by a dying applet does not keep its stream: running
  // under the leak checker shows it.
  FdCapture err(2);
  RunApplet("crond", {}, [](int, char **) -> int {
    bb_parser_t *p = bb_config_open("/dev/null");
    EXPECT_NE(p, nullptr);
    // Dies with the parser still open, so its stream has no other owner left than the runner.
    bb_die();
  });
}

}  // namespace
