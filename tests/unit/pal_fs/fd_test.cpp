// The portable descriptor table: standard objects in 0..2, the lowest free
// slot, I/O by descriptor, moving with dup2 and the standard streams that
// follow slots 0..2.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "libpal/os/posix/os_fd.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/vfile/qxfile.h"
#include "pal_fs/fs_test_util.h"

using fstest::Dir;
using fstest::slurp;
using fstest::spill;

namespace {

// Portable open flags: access 0 read, 1 write, 2 both; 4 create; 0x10 truncate.
constexpr uint32_t kRead = 0, kWrite = 1, kCreate = 4, kTrunc = 0x10;

class FdTable : public ::testing::Test {
 protected:
  void SetUp() override {
    os_file_std_init();
    qxfile_init();
    os_fd_table_exit();
    os_fd_table_init();
  }
  void TearDown() override { os_fd_table_exit(); }
  Dir d;
};

TEST_F(FdTable, StandardObjectsComeFirst) {
  for (int fd = 0; fd < 3; fd++) EXPECT_EQ(os_fd_get(fd), os_file_get_std(fd)) << fd;
  EXPECT_EQ(os_fd_get(3), nullptr);
  EXPECT_EQ(os_fd_read(-1, nullptr, 0), -1);
  EXPECT_EQ(os_fd_write(1000, "x", 1), -1);
  EXPECT_EQ(os_fd_lseek(7, 0, SEEK_SET), -1);
}

TEST_F(FdTable, OpenReadWriteSeek) {
  std::string p = d / "data";
  mode_t old = umask(022);
  int fd = os_fd_open(p.c_str(), kWrite | kCreate | kTrunc);
  umask(old);
  ASSERT_EQ(fd, 3);
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "new files are readable, not mode 000";
  EXPECT_EQ(os_fd_write(fd, "hello world", 11), 11);
  EXPECT_EQ(os_fd_pwrite(fd, "W", 1, 6), 1);
  int fd2 = os_fd_open(p.c_str(), kRead);
  EXPECT_EQ(fd2, 4);
  char buf[32] = {};
  EXPECT_EQ(os_fd_read(fd2, buf, sizeof buf), 11);
  EXPECT_STREQ(buf, "hello World");
  EXPECT_EQ(os_fd_lseek(fd2, 6, SEEK_SET), 6);
  EXPECT_EQ(os_fd_read(fd2, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "World");
  EXPECT_EQ(os_fd_pread(fd2, buf, 5, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(os_fd_close(fd), 0);
  EXPECT_EQ(os_fd_close(fd), 0) << "an empty slot";
  EXPECT_EQ(os_fd_open(p.c_str(), kRead), 3) << "the lowest empty slot is reused";
  EXPECT_EQ(os_fd_open((d / "missing").c_str(), kRead), -1);
}

TEST_F(FdTable, Dup2MovesTheObjectAndTheStandardStreamFollows) {
  std::string p = d / "out";
  int fd = os_fd_open(p.c_str(), kWrite | kCreate | kTrunc);
  ASSERT_EQ(fd, 3);
  os_file_t *obj = os_fd_get(3);
  os_file_t *std_out = os_file_get_std(1);
  EXPECT_EQ(os_fd_dup2(3, 1), 1);
  EXPECT_EQ(os_fd_get(1), obj);
  EXPECT_EQ(os_fd_get(3), nullptr);
  EXPECT_EQ(qx_stdout->handle, reinterpret_cast<uintptr_t>(obj));
  EXPECT_EQ(os_file_get_std(1), std_out) << "the standard output object is not closed";
  EXPECT_EQ(os_fd_write(1, "via 1", 5), 5);
  EXPECT_EQ(slurp(p), "via 1");
  EXPECT_EQ(os_fd_dup2(3, 1), -1) << "slot 3 is empty now";
  // Closing descriptor 1 hands the stream back to the standard object.
  EXPECT_EQ(os_fd_close(1), 0);
  EXPECT_EQ(qx_stdout->handle, reinterpret_cast<uintptr_t>(std_out));
  EXPECT_EQ(os_fd_get(1), nullptr);
  EXPECT_EQ(os_fd_open(p.c_str(), kWrite), 1) << "the empty slot 1 takes the next object";
  EXPECT_EQ(qx_stdout->handle, reinterpret_cast<uintptr_t>(os_fd_get(1)));
}

TEST_F(FdTable, StandardInputFromAFile) {
  std::string p = d / "in";
  spill(p, "typed\n");
  os_file_t *std_in = os_file_get_std(0);
  int fd = os_fd_open(p.c_str(), kRead);
  ASSERT_GE(fd, 3);
  ASSERT_EQ(os_fd_dup2(fd, 0), 0);
  char buf[16] = {};
  EXPECT_EQ(os_fd_read(0, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "typed\n");
  EXPECT_EQ(os_fd_close(0), 0);
  EXPECT_EQ(qx_stdin->handle, reinterpret_cast<uintptr_t>(std_in)) << "never left on a closed object";
}

}  // namespace
