// Platform start and stop: once each, the level from QX_LOG_LEVEL, the
// process settings and the host facts.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "libpal/os/posix/os_host.h"
#include "libpal/os/posix/pl_init.h"
#include "libpal/tframe/app.h"
#include "libpal/vfile/qxfile.h"
#include "liblog/log2.h"

namespace {

// Runs each start and stop scenario in a child process, because the start changes state of the
// whole process: the file mode mask, signal actions, limits, the logger and g_app. The child does
// the checks itself and reports through its exit status. Apart from the os_exit test, 0 stands for
// success and another number tells which check failed.
class PlInitDeathTest : public testing::Test {
 protected:
  // The threadsafe style executes the test binary again for the child, so the code in front of an
  // EXPECT_EXIT also runs there and state left by other tests is absent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int Count(const std::string &text, const std::string &part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// A stop before the start returns 0 and must leave the logger usable, which status 3 checks. The
// second pl_init also returns 0 but may not add another "==>" to the log. After the stop,
// log2_printf returns -1.
TEST_F(PlInitDeathTest, StartsOnceAndStopsOnce) {
  EXPECT_EXIT(
      {
        int off = 0;
        log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &off, sizeof off);
        log2_set_level(nullptr, LOG_LV_VERB);
        if (pl_exit() != 0) exit(2);  // not started: nothing to do
        if (log2_printf(nullptr, LOG_LV_INFO, "pal", "f", 1, "fn", "alive\n") != 0) exit(3);
        if (pl_init() != 0 || pl_init() != 0) exit(4);
        if (Count(log2_get_last_log(nullptr), "==>") != 1) exit(5);
        if (pl_exit() != 0 || pl_exit() != 0) exit(6);
        if (log2_printf(nullptr, LOG_LV_INFO, "pal", "f", 1, "fn", "gone\n") != -1) exit(7);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// The child sets the error level before the start, so "warn" and "verb" pass only if pl_init
// really changes it. The unknown word "loud" must leave the error level in force and print a
// message.
TEST_F(PlInitDeathTest, LevelFromTheEnvironment) {
  struct Row {
    const char *value;
    int level;
  } rows[] = {{"warn", LOG_LV_WARN}, {"verb", LOG_LV_VERB}, {"loud", LOG_LV_ERR}};
  for (const Row &r : rows) {
    // Only the "loud" row demands a message; the empty pattern of the other rows matches whatever
    // the child prints.
    EXPECT_EXIT(
        {
          log2_set_level(nullptr, LOG_LV_ERR);
          setenv("QX_LOG_LEVEL", r.value, 1);
          pl_init();
          int shown = 0;
          log2_ioctl(nullptr, LOG_CTL_GET_LEVEL, &shown, sizeof shown);
          exit(shown == r.level ? 0 : 1);
        },
        testing::ExitedWithCode(0), r.level == LOG_LV_ERR ? "error: invalid level \\[loud\\]" : "");
  }
}

// The mask and the SIGPIPE action are first set to values other than the expected ones, so
// inherited settings cannot make the checks pass. Calling umask(0) afterwards is how the current
// mask is read, since umask returns the previous one.
TEST_F(PlInitDeathTest, ProcessSettings) {
  EXPECT_EXIT(
      {
        umask(077);
        signal(SIGPIPE, SIG_DFL);
        pl_init();
        mode_t old = umask(0);
        struct sigaction sa;
        sigaction(SIGPIPE, nullptr, &sa);
        struct rlimit files;
        struct rlimit fsize;
        getrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_FSIZE, &fsize);
        if (old != 022) exit(2);
        if (sa.sa_handler != SIG_IGN) exit(3);
        if (files.rlim_cur != files.rlim_max) exit(4);
        if (fsize.rlim_cur != fsize.rlim_max) exit(5);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// g_app is zeroed first, so the non-zero fields found later come from pl_init. An empty host name
// or "(none)" is expected as "none".
TEST_F(PlInitDeathTest, HostFacts) {
  EXPECT_EXIT(
      {
        memset(&g_app, 0, sizeof g_app);
        pl_init();
        char name[128] = "";
        gethostname(name, sizeof name);
        std::string want = name[0] && strcmp(name, "(none)") != 0 ? name : "none";
        if (strcmp(g_app.os_name, "freebsd") != 0 || strcmp(g_app.arch, "x86") != 0) exit(2);
        if (g_app.os_id != 5 || g_app.arch_id != 2) exit(3);
        if (g_app.hostname != want) exit(4);
        if (g_app.boot_time != 0 || g_app.sig_exit != 1) exit(5);
        if (g_app.start_ms == 0 || g_app.start_time < 1700000000) exit(6);
        if (g_app.host_id != 0 || pl_host_id() != os_get_hostid()) exit(7);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// The standard streams exist after the start; the stop flushes and closes
// every stream.
TEST_F(PlInitDeathTest, StopFlushesTheStreams) {
  // The child never closes f, so the text can reach the disk only through pl_exit. Reading it back
  // with plain stdio avoids the stopped layer, and "kept 42\n" is exactly 8 bytes.
  EXPECT_EXIT(
      {
        pl_init();
        if (qx_stdin == nullptr || qx_stdout == nullptr || qx_stderr == nullptr) exit(2);
        char path[] = "/tmp/qxplXXXXXX";
        close(mkstemp(path));
        qxfile_t *f = qx_fopen(path, "w");
        if (f == nullptr) exit(3);
        qx_fprintf(f, "kept %d\n", 42);
        pl_exit();
        char buf[64] = "";
        FILE *in = fopen(path, "r");
        size_t n = fread(buf, 1, sizeof buf - 1, in);
        fclose(in);
        unlink(path);
        exit(n == 8 && strcmp(buf, "kept 42\n") == 0 ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

// Status 7 given to os_exit must come out as the exit status of the process, with the platform
// layer still started at the call.
TEST_F(PlInitDeathTest, OsExitStopsTheLayerFirst) {
  EXPECT_EXIT(
      {
        pl_init();
        os_exit(7);
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
