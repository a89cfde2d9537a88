// Process helpers: daemonising, privilege changes, record locks, user and
// group ids, device descriptions, resource limits, command lines from
// vectors, memory facts and the key=value option table.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_daemon.h"
#include "libpal/os/posix/os_proc.h"
#include "libpal/os/posix/os_proc_opt.h"
#include "libpal/os/posix/pl_limits.h"
#include "pal_fs/fs_test_util.h"

using fstest::Dir;
using fstest::in_child;
using fstest::slurp;

namespace {

// Checks process helpers against the running system. Steps that cannot be undone, such as giving
// up user ids or lowering a hard limit, and lock probes that need a second process run in a child
// through in_child, whose return value tells which step failed. The daemon is cut off from the
// test, so it reports through a file that the test waits for. The other helpers are called
// directly.
TEST(ProcDaemon, DetachesIntoANewSessionOnDevNull) {
  Dir d;
  std::string report = d / "report";
  pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    // The process that calls this ends inside it with status 0, and only the daemon goes on.
    // Status 10 therefore means that daemonising failed.
    if (os_daemonize() != 0) _exit(10);
    // The daemon: a new session, no terminal, /dev/null on 0..2.
    struct stat st0, null;
    stat("/dev/null", &null);
    fstat(0, &st0);
    // umask returns the old mask only while setting a new one, so reading it means changing it.
    mode_t mask = umask(0);
    char line[256];
    snprintf(line, sizeof line, "sid=%d pgid=%d ppid_is_first=%d null=%d mask=%03o\n",
             getsid(0) == getpid(), getpgrp() == getpid(), getppid() == getpid(), st0.st_rdev == null.st_rdev,
             (unsigned)mask);
    // The test polls for the final name. Writing under another name and renaming makes the report
    // appear complete, never half written.
    std::string tmp = report + ".tmp";
    FILE *fp = fopen(tmp.c_str(), "w");
    if (fp) {
      fputs(line, fp);
      fclose(fp);
      rename(tmp.c_str(), report.c_str());
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the starting process ends with 0";
  // The daemon is not a child of the test and cannot be waited for, so its report is polled for up
  // to 1000 times 10 ms, or 10 seconds.
  for (int i = 0; i < 1000 && !fstest::exists(report); i++) usleep(10000);
  // The daemon is no session leader after the second fork; umask 022.
  EXPECT_EQ(slurp(report), "sid=0 pgid=0 ppid_is_first=0 null=1 mask=022\n");
}

TEST(ProcPriv, DropAndRestoreSetUserIdPrivileges) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play a set-user-id program";
  int rc = in_child([] {
    // Real ids nobody, effective and saved root: a set-user-id root program.
    if (setresgid(65534, 0, 0) != 0 || setresuid(65534, 0, 0) != 0) return 1;
    // This drop leaves the saved ids at root, which is what lets the restore below succeed.
    os_priv_drop(0);
    if (geteuid() != 65534 || getegid() != 65534) return 2;
    os_priv_restore();
    if (geteuid() != 0 || getegid() != 0) return 3;
    os_priv_drop(1);
    if (geteuid() != 65534 || getuid() != 65534 || getegid() != 65534) return 4;
    // Regaining id 0 would still work if the saved user id were root, so this call has to fail
    // after the permanent drop.
    if (seteuid(0) == 0) return 5;  // gone for good
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST(ProcLocks, RangesHeldByAnotherProcess) {
  Dir d;
  std::string p = d / "locked";
  fstest::spill(p, std::string(100, 'x'));
  int fd = open(p.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(os_file_lock_range(fd, 2, 10, 20), 0);  // write lock
  // Record locks belong to a process and never conflict with its own, so the attempt has to come
  // from a child. A child does not inherit its parent's locks.
  auto try_in_child = [&](uint32_t flags, int64_t off, int64_t len) {
    return in_child([&] {
      int cfd = open(p.c_str(), O_RDWR);
      return os_file_lock_range(cfd, flags | 0x10, off, len) == 0 ? 0 : 1;
    });
  };
  EXPECT_EQ(try_in_child(1, 15, 1), 1) << "held";
  // The lock covers bytes 10 to 29, so 30 is the first free one.
  EXPECT_EQ(try_in_child(2, 30, 10), 0) << "outside the range";
  ASSERT_EQ(os_file_unlock_range(fd, 0, 10, 20), 0);
  EXPECT_EQ(try_in_child(2, 15, 1), 0) << "released";
  ASSERT_EQ(os_file_lock_range(fd, 1, 0, 50), 0);  // read lock
  EXPECT_EQ(try_in_child(1, 0, 50), 0) << "read locks share";
  EXPECT_EQ(try_in_child(2, 0, 50), 1);
  close(fd);
}

TEST(ProcIds, UsersGroupsAndRoot) {
  EXPECT_EQ(os_get_uid("root"), 0);
  EXPECT_EQ(os_get_uid("no-such-user-qx"), -1);
  EXPECT_EQ(os_get_uid(nullptr), -1);
  EXPECT_EQ(os_is_root(), geteuid() == 0);
  // The system may have no such group, and then -1 is the right answer.
  struct group *g = getgrnam("admin");
  EXPECT_EQ(os_get_admin_gid(), g ? (int)g->gr_gid : -1);
}

TEST(ProcDevices, Descriptions) {
  char out[128];
  for (const char *dev : {"/dev/mem", "/dev/pmem", "/dev/ram"}) {
    EXPECT_EQ(os_dev_info(nullptr, out, sizeof out, dev), 0);
    EXPECT_STREQ(out, "PhysicalMemory");
  }
  // Names never reach a shell or leave the device directory.
  for (const char *dev : {"/dev/$(touch x)", "/dev/../etc/passwd", "/dev/a;b", "/dev/"}) {
    // Refused names also return 0, so the emptied buffer is the only sign of refusal; the junk
    // shows that it was really cleared.
    strcpy(out, "junk");
    EXPECT_EQ(os_dev_info(nullptr, out, sizeof out, dev), 0);
    EXPECT_STREQ(out, "") << dev;
  }
}

TEST(ProcLimits, SoftLimitRaisedToAHardLimitBelowUnlimited) {
  int rc = in_child([] {
    // The soft limit has to rise from 64 to the hard limit of 128. Without privilege a lowered
    // hard limit cannot be raised again, hence the child.
    struct rlimit rl = {64, 128};
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return 1;
    if (os_ulimit(RLIMIT_NOFILE) != 0) return 2;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 3;
    return rl.rlim_cur == 128 && rl.rlim_max == 128 ? 0 : 4;
  });
  EXPECT_EQ(rc, 0);
}

TEST(ProcMisc, CommandLinesAndMemoryFacts) {
  char *argv[] = {(char *)"prog", (char *)"a b", (char *)"c"};
  char buf[64];
  // Each argument is followed by a blank, the last one too: 5 for prog, 6 for the quoted "a b" and
  // 2 for c make 13.
  EXPECT_EQ(os_argv_to_cmdline(3, argv, buf, sizeof buf), 13);
  EXPECT_STREQ(buf, "prog \"a b\" c ");
  char small[5];
  // Five bytes would hold "prog" and its terminator, but a partial command line is not returned.
  EXPECT_EQ(os_argv_to_cmdline(3, argv, small, sizeof small), -1);
  EXPECT_STREQ(small, "");
  EXPECT_GT(os_phys_mem(), 1u << 20);
  std::string info = os_mem_info_str();
  EXPECT_NE(info.find(" PS=" + std::to_string(sysconf(_SC_PAGESIZE))), std::string::npos) << info;
}

TEST(ProcOptTable, NotePendingThenApply) {
  int count = 1;
  char *name = nullptr;
  // The row with a null name ends the table.
  os_opt_kv_t table[] = {{"count", &count, 22, nullptr}, {"name", &name, 28, nullptr}, {nullptr, nullptr, 0, nullptr}};
  EXPECT_EQ(os_opt_kv_get(table, "count=42"), 0);
  EXPECT_EQ(os_opt_kv_get(table, "count=43"), 0) << "replaces the earlier value";
  // The split is at the first "=", so the value itself may contain one.
  EXPECT_EQ(os_opt_kv_get(table, "name=abc=d"), 0);
  EXPECT_EQ(os_opt_kv_get(table, "nokey"), -1);
  EXPECT_EQ(os_opt_kv_get(table, "other=1"), -1);
  EXPECT_EQ(count, 1) << "nothing stored before apply";
  os_opt_kv_apply(table);
  EXPECT_EQ(count, 43);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "abc=d");
  // The stored text is an allocation that belongs to the caller; freeing the table later does not
  // replace this.
  os_free(name);
  // Unlike os_opt_kv_get, this form stores the value at once, without an apply.
  EXPECT_EQ(os_opt_kv_set2(table, "COUNT", "7"), 0) << "case ignored";
  EXPECT_EQ(count, 7);
  EXPECT_EQ(os_opt_kv_set2(table, "missing", "1"), -1);
  os_opt_kv_free(table);
  EXPECT_EQ(table[0].pending, nullptr);
  // The word "list" ends the process with status 0, so the call needs the separate process of an
  // exit test.
  EXPECT_EXIT(os_opt_kv_get(table, "list"), ::testing::ExitedWithCode(0), "");
}

}  // namespace
