// Small OS services of the platform layer: monotonic clocks, aligned blocks,
// console colours, host texts and the process-id stubs.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>

#include "libpal/os/posix/pl_align.h"
#include "libpal/os/posix/pl_clock.h"
#include "libpal/os/posix/pl_color.h"
#include "libpal/os/posix/pl_host.h"
#include "libpal/os/posix/pl_proc.h"
#include "libpal/os/posix/pl_limits.h"
#include "liblog/log2.h"

namespace {

// Calls small OS services directly in the test process and compares them with the system's own
// answer where there is one, such as uname, getpid or getrlimit, and with fixed texts elsewhere.
// The tests do not build on each other. They do share the logger's console switch, which is
// restored after expected failures, and the process limits, which stay raised.
TEST(PlClock, UnitsAgreeAndNeverGoBack) {
  uint64_t ns1 = os_mclock_ns();
  uint64_t us = os_mclock_us();
  uint64_t ms = os_mclock_ms();
  uint64_t ns2 = os_mclock_ns();
  // Dividing rounds down, so a later reading in a coarser unit can equal the earlier one but not
  // fall below it: 1999 ns gives 1, and the microsecond clock shows at least 1 by then.
  EXPECT_LE(ns1 / 1000, us);
  EXPECT_LE(us / 1000, ms);
  EXPECT_LE(ms, ns2 / 1000000);
  EXPECT_LE(ns1, ns2);
}

TEST(PlAlign, BlocksAtEveryPowerOfTwo) {
  for (size_t align = 1; align <= 8192; align *= 2) {
    // Size 0 must also give a real, aligned block that can be freed.
    for (size_t size : {0, 1, 7, 100, 4096}) {
      auto *p = static_cast<unsigned char *>(os_malloc_align(size, align));
      ASSERT_NE(p, nullptr) << align << " " << size;
      EXPECT_EQ((uintptr_t)p % align, 0u);
      // The fill touches every requested byte, so a block that is too short can show up as heap
      // damage.
      memset(p, 0xa5, size);
      os_free_align(p);
      auto *z = static_cast<unsigned char *>(os_malloc0_align(size, align));
      ASSERT_NE(z, nullptr);
      for (size_t i = 0; i < size; i++) ASSERT_EQ(z[i], 0) << i;
      os_free_align(z);
    }
  }
  os_free_align(nullptr);
}

// Zero and 24 are not powers of two. The third request is a valid alignment, but SIZE_MAX - 8 plus
// 64 does not fit in size_t, so it must be refused and not wrap to a small block.
TEST(PlAlign, RefusedAlignmentsAndSizes) {
  int off = 0;
  log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &off, sizeof off);
  EXPECT_EQ(os_malloc_align(16, 0), nullptr);
  EXPECT_EQ(os_malloc_align(16, 24), nullptr);
  EXPECT_EQ(os_malloc_align(SIZE_MAX - 8, 64), nullptr);
  int on = 1;
  log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &on, sizeof on);
}

// Colours without a sequence of their own, here 0, 1, 4 and 42, fall back to plain white,
// "\033[37m".
TEST(PlColor, Sequences) {
  struct Row {
    int colour;
    const char *seq;
  } rows[] = {{2, "\033[07;37m"}, {3, "\033[32m"},      {5, "\033[36m"},      {7, "\033[01;33m"},
              {8, "\033[01;31m"}, {9, "\033[01;07;31m"}, {1, "\033[37m"},      {4, "\033[37m"},
              {0, "\033[37m"},    {42, "\033[37m"}};
  for (const Row &r : rows) EXPECT_STREQ(os_color_2_ansi(r.colour), r.seq) << r.colour;
}

// Colour 0 writes the bare text with no sequence, although os_color_2_ansi has one for it. Other
// colours are followed by the reset "\033[0m".
TEST(PlColor, Writers) {
  char buf[256] = "";
  FILE *f = fmemopen(buf, sizeof buf, "w");
  EXPECT_EQ(os_color_puts(f, 0, "plain|"), 0);
  EXPECT_EQ(os_color_puts(f, 8, "red|"), 0);
  EXPECT_EQ(os_color_printf(f, 3, "%d-%s", 5, "green"), 0);
  // Closing flushes the stream into buf, so the comparison has to come after it.
  fclose(f);
  EXPECT_STREQ(buf, "plain|\033[01;31mred|\033[0m\033[32m5-green\033[0m");
}

TEST(PlHost, Texts) {
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  char info[2048];
  ASSERT_EQ(os_get_info(info, sizeof info), 0);
  std::string want = std::string(u.sysname) + " " + u.nodename + " " + u.release + " " + u.version + " " +
                     u.machine + " ";
  EXPECT_EQ(info, want);
  EXPECT_EQ(info[strlen(info) - 1], ' ');
  std::string m = u.machine;
  // Matches the 32-bit names i386 to i686, which are reported as "x86"; other machine names pass
  // through unchanged.
  bool x86 = m.size() == 4 && m[0] == 'i' && m[3] == '6';
  EXPECT_STREQ(os_get_arch(), x86 ? "x86" : u.machine);
  EXPECT_STREQ(os_get_ver(), "unkown linux");
  EXPECT_GE(os_get_cpu_num(), 1);
  EXPECT_EQ(os_get_cpu_name(), "unkown cpu [" + std::to_string(os_get_cpu_num()) + " Core]");
  // The value is a point in time, not an uptime: 10^12 ms of uptime would be more than 31 years.
  EXPECT_GT(os_boot_time_ms(), 1000000000000ull);
}

// The results differ by call: os_pid_exist and os_kill give 0 even for process 1, while the
// lookups and os_shutdown give null or -1.
TEST(PlProc, StubsReportFailure) {
  int off = 0;
  log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &off, sizeof off);
  char buf[64] = "x";
  EXPECT_EQ(os_getpid(), (int)getpid());
  EXPECT_EQ(os_pid_exist(1), 0);
  EXPECT_EQ(os_pidof("init"), nullptr);
  EXPECT_EQ(os_pid_name(1, buf, sizeof buf), -1);
  EXPECT_EQ(os_get_cmdline(1, buf, sizeof buf), -1);
  EXPECT_EQ(os_kill(1), 0);
  EXPECT_EQ(os_shutdown(0), -1);
  EXPECT_NE(std::string(log2_get_last_log(nullptr)).find("noimpl\n"), std::string::npos);
  int on = 1;
  log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &on, sizeof on);
}

TEST(PlLimits, RaisesToTheHardLimit) {
  EXPECT_EQ(os_ulimit(RLIMIT_NOFILE), 0);
  struct rlimit rl;
  getrlimit(RLIMIT_NOFILE, &rl);
  EXPECT_EQ(rl.rlim_cur, rl.rlim_max);
}

}  // namespace
