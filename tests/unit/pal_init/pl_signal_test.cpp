// Stop and crash signals: the stop callback, status 253 without one, the
// default action of a second stop signal, and the crash report with 254.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "libpal/basic/pl_assert.h"
#include "libpal/os/posix/pl_init.h"
#include "libpal/os/posix/pl_signal.h"
#include "libpal/tframe/app.h"
#include "liblog/log2.h"

namespace {

// Raises or provokes signals in child processes and matches both the way the child ends and its
// text on the standard error. Start prepares each child, then a test adjusts g_app where it needs
// to and triggers the signal. Status 253 belongs to a stop without a callback and 254 to a crash.
// A trailing exit(9) is reached only if the process outlives the signal that should have ended it.
class PlSignalDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Starts the platform layer with the logger's console on the standard error.
void Start() {
  g_app.app_ver = "1.0.2.0";
  pl_init();
  // Death tests match only the standard error of the child, so the log lines have to appear there.
  int on = 1;
  log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &on, sizeof on);
}

// The exit with 0 separates this path from the 253 of a stop without a callback, and the logged
// number shows which signal was passed on.
void StopProc(int signo) {
  PL_LOG(LOG_LV_WARN, "tag", "stop_server ==> %d\n", signo);
  exit(0);
}

TEST_F(PlSignalDeathTest, StopSignalsCallTheStopCallback) {
  struct Row {
    int signo;
    const char *text;
  } rows[] = {{SIGTERM, "signo=15 \\[Terminated\\] call user_stop_proc"},
              {SIGINT, "signo=2 \\[Interrupt\\] call user_stop_proc"},
              {SIGQUIT, "signo=3 \\[Quit\\] call user_stop_proc"}};
  for (const Row &r : rows) {
    // The pattern also fixes the order: the handler's own line comes first, the callback's line
    // after it.
    EXPECT_EXIT(
        {
          Start();
          g_app.user_stop_proc = StopProc;
          raise(r.signo);
          exit(9);
        },
        testing::ExitedWithCode(0), std::string(r.text) + "(.|\n)*stop_server ==> " + std::to_string(r.signo));
  }
}

// pl_init leaves g_app.sig_exit at 1, and with that flag set the first stop signal already ends
// the process.
TEST_F(PlSignalDeathTest, StopSignalWithoutCallbackEndsWith253) {
  EXPECT_EXIT(
      {
        Start();
        g_app.user_stop_proc = nullptr;
        raise(SIGTERM);
        exit(9);
      },
      testing::ExitedWithCode(253), "signo=15 \\[Terminated\\] now exit!!");
}

// Without a callback and without the exit flag the first signal only
// restores the default action; the second one ends the process.
TEST_F(PlSignalDeathTest, SecondStopSignalTakesTheDefaultAction) {
  // sig_exit must be cleared after Start, because pl_init sets it to 1 and the first SIGINT would
  // then end the child with 253. KilledBySignal accepts only a real death by SIGINT, not an exit
  // status.
  EXPECT_EXIT(
      {
        Start();
        g_app.user_stop_proc = nullptr;
        g_app.sig_exit = 0;
        raise(SIGINT);
        fputs("after the first\n", stderr);
        raise(SIGINT);
        exit(9);
      },
      testing::KilledBySignal(SIGINT), "after the first");
}

TEST_F(PlSignalDeathTest, CrashSignalsWriteTheReportAndEndWith254) {
  struct Row {
    int signo;
    const char *name;
  } rows[] = {{SIGSEGV, "Segmentation fault"}, {SIGBUS, "Bus error"}, {SIGILL, "Illegal instruction"},
              {SIGFPE, "Floating point exception"}, {SIGABRT, "Aborted"}};
  for (const Row &r : rows) {
    // The expected text ties three things together in order: the line logged before the crash, the
    // signal line and the closing host line. Since raise only sends the signal, a handler that
    // returned would let the child go on to exit(9).
    EXPECT_EXIT(
        {
          Start();
          PL_LOG(LOG_LV_INFO, "pal", "marker-before-crash\n");
          raise(r.signo);
          exit(9);
        },
        testing::ExitedWithCode(254),
        "\\[[^\n]*marker-before-crash\n(.|\n)*signo=" + std::to_string(r.signo) + " \\[" + r.name +
            "\\]\n(.|\n)*info: os=freebsd arch=x86 ver=1.0.2.0\n");
  }
}

// Storing into a page mapped read-only makes the processor fault, unlike raise. The volatile
// access keeps the compiler from dropping the store.
TEST_F(PlSignalDeathTest, RealFaultEndsWith254) {
  EXPECT_EXIT(
      {
        Start();
        void *page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int *>(page) = 1;
        exit(9);
      },
      testing::ExitedWithCode(254), "signo=11 \\[Segmentation fault\\]");
}

// The handler runs on its own stack, so even an overflowed stack is reported.
volatile bool g_deeper = true;

// The volatile flag hides from the compiler that the recursion has no end, and adding pad[0] after
// the call prevents a tail call. Every frame takes at least 4096 bytes, so a stack of 8 MiB is
// used up within 2048 calls.
int Recurse(int depth) {
  volatile char pad[4096];
  pad[0] = (char)depth;
  return g_deeper ? Recurse(depth + 1) + pad[0] : 0;
}

TEST_F(PlSignalDeathTest, StackOverflowEndsWith254) {
  EXPECT_EXIT(
      {
        Start();
        Recurse(0);
        exit(9);
      },
      testing::ExitedWithCode(254), "signo=11 \\[Segmentation fault\\]");
}

// No exit(9) follows, since abort does not return to its caller.
TEST_F(PlSignalDeathTest, AbortEndsWith254) {
  EXPECT_EXIT(
      {
        Start();
        abort();
      },
      testing::ExitedWithCode(254), "signo=6 \\[Aborted\\]");
}

// A failed PL_ASSERT prints the expression as written and then ends through signal 11, not through
// the signal 6 of abort.
TEST_F(PlSignalDeathTest, FailedAssertionCrashes) {
  EXPECT_EXIT(
      {
        Start();
        int *p = nullptr;
        PL_ASSERT(p != NULL);
        exit(9);
      },
      testing::ExitedWithCode(254), "expr\\[p != NULL\\]: assert failed\n(.|\n)*signo=11");
  // pl_crash takes the same way out, with no assertion text expected.
  EXPECT_EXIT(
      {
        Start();
        pl_crash();
      },
      testing::ExitedWithCode(254), "signo=11 \\[Segmentation fault\\]");
}

TEST_F(PlSignalDeathTest, AssertRetDumpsAndReturns) {
  EXPECT_EXIT(
      {
        Start();
        auto f = [](int *p) {
          // The macro returns its second argument from the enclosing function. The lambda provides
          // a function returning int, which the void test body could not be.
          PL_ASSERT_RET(p != NULL, -1);
          return 0;
        };
        exit(f(nullptr) == -1 ? 0 : 9);
      },
      testing::ExitedWithCode(0), "expr\\[p != NULL\\]: assert failed\n(.|\n)*\\[release no stack info\\]\n");
}

// The handler is called directly, with no signal delivered, so reaching exit(0) proves that it
// returns for a signal it does not treat as stop or crash.
TEST_F(PlSignalDeathTest, OtherSignalsAreLoggedOnly) {
  EXPECT_EXIT(
      {
        Start();
        panic_handler(SIGUSR1);
        exit(0);
      },
      testing::ExitedWithCode(0), "signo=10 \\[User defined signal 1\\] unprocessed\n");
}

// The expected refusal holds only for an ordinary user, hence the skip for root.
TEST(PlSignal, DumpDirNeedsRoot) {
  if (geteuid() == 0) GTEST_SKIP() << "runs as root";
  EXPECT_EQ(os_painc_set_dump_dir("/tmp/qx-cores", "qxsh"), -1);
}

}  // namespace
