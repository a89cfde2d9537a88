// Children through the OS shell: exit statuses, concurrent collection of both
// pipes, and the descriptors a child gets.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_popen.h"

namespace {

struct Captured {
  std::string out, err;
  int status = -2;
};

Captured run(const char *cmd) {
  Captured c;
  os_popen_t *p = os_popen(cmd, "r");
  if (p == nullptr) return c;
  char *out = nullptr, *err = nullptr;
  size_t on = 0, en = 0;
  EXPECT_EQ(os_popen_get_out_err(p, &out, &on, &err, &en), 0);
  if (out) c.out.assign(out, on);
  if (err) c.err.assign(err, en);
  os_free(out);
  os_free(err);
  c.status = os_pclose(p);
  return c;
}

TEST(OsPopen, ExitStatusesAndSignals) {
  EXPECT_EQ(run("exit 3").status, 3);
  EXPECT_EQ(run("true").status, 0);
  EXPECT_EQ(run("kill -9 $$").status, 9);
  Captured c = run("printf 'out'; printf 'err' >&2");
  EXPECT_EQ(c.out, "out");
  EXPECT_EQ(c.err, "err");
}

TEST(OsPopen, BothPipesFullDoNotStall) {
  // 300 KiB on the error pipe before any output: a reader of one pipe at a time would deadlock.
  Captured c = run("head -c 307200 /dev/zero | tr '\\0' e >&2; head -c 307200 /dev/zero | tr '\\0' o; exit 4");
  EXPECT_EQ(c.status, 4);
  EXPECT_EQ(c.err.size(), 307200u);
  EXPECT_EQ(c.out.size(), 307200u);
  EXPECT_EQ(c.out.find_first_not_of('o'), std::string::npos);
}

TEST(OsPopen, ChildSeesOnlyStandardDescriptors) {
  int fd = open("/dev/null", O_RDONLY);  // no close-on-exec: still must not reach the child
  ASSERT_GT(fd, 2);
  std::string cmd = "if [ -e /proc/self/fd/" + std::to_string(fd) + " ]; then echo open; else echo closed; fi";
  EXPECT_EQ(run(cmd.c_str()).out, "closed\n");
  close(fd);
}

TEST(OsPopen, ModeChecksAndWriteMode) {
  errno = 0;
  EXPECT_EQ(os_popen("true", "rw"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(os_popen("true", ""), nullptr);
  EXPECT_EQ(os_popen(nullptr, "r"), nullptr);
  os_popen_t *p = os_popen("read x; echo \"got $x\" >&2; exit 5", "w");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(write(p->fd, "abc\n", 4), 4);
  close(p->fd);
  p->fd = -1;
  char *err = nullptr;
  size_t en = 0;
  EXPECT_EQ(os_popen_get_out_err(p, nullptr, nullptr, &err, &en), 0);
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err, "got abc\n");
  os_free(err);
  EXPECT_EQ(os_pclose(p), 5);
}

TEST(OsPopen, StatusDecoding) {
  EXPECT_EQ(os_waitpid_status_2_eno(1, 7 << 8, "c"), 7);
  EXPECT_EQ(os_waitpid_status_2_eno(1, 9, "c"), 9);        // killed by signal 9
  EXPECT_EQ(os_waitpid_status_2_eno(1, (19 << 8) | 0x7f, nullptr), 19);  // stopped
}

}  // namespace
