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

constexpr uint32_t kRead = OS_O_RDONLY, kWrite = OS_O_WRONLY, kCreate = OS_O_CREAT, kTrunc = OS_O_TRUNC;

// Rebuilds the process-wide descriptor table around each test, so that every test starts with the
// standard objects in 0..2 and slot 3 as the lowest free one. Several tests expect those exact
// numbers.
class FdTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The standard objects and streams are set up before the table, whose slots 0..2 hold those
    // objects and whose changes show in the streams.
    os_file_std_init();
    qxfile_init();
    // Dropping any table left from earlier use keeps descriptors of one test from shifting the
    // numbers in the next.
    os_fd_table_exit();
    os_fd_table_init();
  }
  // Runs before the member directory is destroyed, so files still open in the table are let go
  // before their directory is removed.
  void TearDown() override { os_fd_table_exit(); }
  Dir d;
};

TEST_F(FdTable, StandardObjectsComeFirst) {
  for (int fd = 0; fd < 3; fd++) EXPECT_EQ(os_fd_get(fd), os_file_get_std(fd)) << fd;
  EXPECT_EQ(os_fd_get(3), nullptr);
  // A negative, a very large and an unused descriptor all give -1.
  EXPECT_EQ(os_fd_read(-1, nullptr, 0), -1);
  EXPECT_EQ(os_fd_write(1000, "x", 1), -1);
  EXPECT_EQ(os_fd_lseek(7, 0, SEEK_SET), -1);
}

TEST(PortableOpenFlags, SystemEquivalents) {
  // Portable bit, its system open bit: access 0 read, 1 write, 2 both.
  static const struct {
    uint32_t flag, value;
    int sys;
  } rows[] = {
      {OS_O_RDONLY, 0, O_RDONLY},        {OS_O_WRONLY, 1, O_WRONLY},
      {OS_O_RDWR, 2, O_RDWR},            {OS_O_CREAT, 4, O_CREAT},
      {OS_O_APPEND, 8, O_APPEND},        {OS_O_TRUNC, 0x10, O_TRUNC},
      {OS_O_EXCL, 0x40, O_EXCL},         {OS_O_NOFOLLOW, 0x80, O_NOFOLLOW},
      {OS_O_NONBLOCK, 0x100, O_NONBLOCK}, {OS_O_FSYNC, 0x200, O_FSYNC},
      {OS_O_DIRECTORY, 0x800, O_DIRECTORY}, {OS_O_CLOEXEC, 0x1000, O_CLOEXEC},
  };
  for (const auto &r : rows) {
    // Pins the numeric value of each portable bit as well as its mapping, so renumbering a flag
    // fails here even if both conversions still agree.
    EXPECT_EQ(r.flag, r.value);
    EXPECT_EQ(os_oflag2sysflag(r.flag), r.sys) << r.value;
    // The way back must give exactly the one portable flag, also where the system constant is made
    // of several bits.
    EXPECT_EQ(os_sysflag2oflag(r.sys), r.flag) << r.value;
  }
  // Kept out of the rows because it maps to 0 and could not be recovered on the way back.
  EXPECT_EQ(OS_O_DIRECT, 0x20u);
  EXPECT_EQ(os_oflag2sysflag(OS_O_DIRECT), O_RDONLY) << "direct has no system bit";
}

// Each access mode through the table: what it allows and what it refuses.
TEST_F(FdTable, OpenWithTheAccessModes) {
  std::string p = d / "modes";
  EXPECT_EQ(os_fd_open(p.c_str(), OS_O_WRONLY), -1) << "no create flag: a missing file is not made";
  int w = os_fd_open(p.c_str(), OS_O_WRONLY | OS_O_CREAT);
  // Slots 0..2 are taken by the standard objects, so a new file can get 3 at the lowest.
  ASSERT_GE(w, 3);
  char c;
  EXPECT_EQ(os_fd_read(w, &c, 1), -1) << "write only";
  EXPECT_EQ(os_fd_write(w, "abc", 3), 3);
  EXPECT_EQ(os_fd_close(w), 0);
  EXPECT_EQ(slurp(p), "abc");

  int r = os_fd_open(p.c_str(), OS_O_RDONLY);
  ASSERT_GE(r, 3);
  EXPECT_EQ(os_fd_write(r, "x", 1), -1) << "read only";
  EXPECT_EQ(os_fd_read(r, &c, 1), 1);
  // The refused write did not move the position: the first byte is still the next one read.
  EXPECT_EQ(c, 'a');
  EXPECT_EQ(os_fd_close(r), 0);

  int a = os_fd_open(p.c_str(), OS_O_WRONLY | OS_O_APPEND);
  ASSERT_GE(a, 3);
  // No seek is made, yet the byte lands after "abc": append mode places writes at the end.
  EXPECT_EQ(os_fd_write(a, "d", 1), 1);
  EXPECT_EQ(os_fd_close(a), 0);
  EXPECT_EQ(slurp(p), "abcd");

  int rw = os_fd_open(p.c_str(), OS_O_RDWR);
  ASSERT_GE(rw, 3);
  EXPECT_EQ(os_fd_write(rw, "A", 1), 1);
  // Reading and writing share one position. Writing "A" at 0 moves it to 1, so the next byte read
  // is 'b'.
  EXPECT_EQ(os_fd_read(rw, &c, 1), 1);
  EXPECT_EQ(c, 'b');
  EXPECT_EQ(os_fd_close(rw), 0);
  EXPECT_EQ(slurp(p), "Abcd");

  EXPECT_EQ(os_fd_open(p.c_str(), OS_O_WRONLY | OS_O_CREAT | OS_O_EXCL), -1) << "exclusive create of an existing file";
  // Truncation happens at the open; nothing is written before the file is found empty.
  int t = os_fd_open(p.c_str(), OS_O_WRONLY | OS_O_TRUNC);
  ASSERT_GE(t, 3);
  EXPECT_EQ(os_fd_close(t), 0);
  EXPECT_EQ(slurp(p), "");
}

TEST_F(FdTable, OpenReadWriteSeek) {
  std::string p = d / "data";
  // Fixes the umask for the open so the mode checked below does not depend on the environment, and
  // puts it back at once.
  mode_t old = umask(022);
  int fd = os_fd_open(p.c_str(), kWrite | kCreate | kTrunc);
  umask(old);
  ASSERT_EQ(fd, 3);
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "new files are readable, not mode 000";
  EXPECT_EQ(os_fd_write(fd, "hello world", 11), 11);
  // Offset 6 is the 'w' of "hello world". The positioned write changes that byte alone, giving the
  // "hello World" read back below.
  EXPECT_EQ(os_fd_pwrite(fd, "W", 1, 6), 1);
  int fd2 = os_fd_open(p.c_str(), kRead);
  EXPECT_EQ(fd2, 4);
  // Zero-filled and longer than the 11 bytes read, so the text is terminated for the string
  // comparison.
  char buf[32] = {};
  EXPECT_EQ(os_fd_read(fd2, buf, sizeof buf), 11);
  EXPECT_STREQ(buf, "hello World");
  EXPECT_EQ(os_fd_lseek(fd2, 6, SEEK_SET), 6);
  EXPECT_EQ(os_fd_read(fd2, buf, 5), 5);
  // Five bytes are compared by length because the buffer still holds the tail of the earlier,
  // longer read.
  EXPECT_EQ(std::string(buf, 5), "World");
  EXPECT_EQ(os_fd_pread(fd2, buf, 5, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(os_fd_close(fd), 0);
  EXPECT_EQ(os_fd_close(fd), 0) << "an empty slot";
  // Descriptor 4 is still open at this point; the freed slot 3 is below it and is chosen first.
  EXPECT_EQ(os_fd_open(p.c_str(), kRead), 3) << "the lowest empty slot is reused";
  EXPECT_EQ(os_fd_open((d / "missing").c_str(), kRead), -1);
}

TEST_F(FdTable, Dup2MovesTheObjectAndTheStandardStreamFollows) {
  std::string p = d / "out";
  int fd = os_fd_open(p.c_str(), kWrite | kCreate | kTrunc);
  ASSERT_EQ(fd, 3);
  os_file_t *obj = os_fd_get(3);
  os_file_t *std_out = os_file_get_std(1);
  // Unlike the POSIX call, this moves the object: slot 1 takes it and slot 3 is empty afterwards,
  // so there is one owner and a single close.
  EXPECT_EQ(os_fd_dup2(3, 1), 1);
  EXPECT_EQ(os_fd_get(1), obj);
  EXPECT_EQ(os_fd_get(3), nullptr);
  EXPECT_EQ(qx_stdout->handle, reinterpret_cast<uintptr_t>(obj));
  EXPECT_EQ(os_file_get_std(1), std_out) << "the standard output object is not closed";
  EXPECT_EQ(os_fd_write(1, "via 1", 5), 5);
  // The text is in the file before any close or flush, so a write by descriptor is not held back
  // in a buffer.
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
  // After the move the file is reached by descriptor 0 alone; fd names an empty slot and must not
  // be used again.
  ASSERT_EQ(os_fd_dup2(fd, 0), 0);
  char buf[16] = {};
  EXPECT_EQ(os_fd_read(0, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "typed\n");
  EXPECT_EQ(os_fd_close(0), 0);
  EXPECT_EQ(qx_stdin->handle, reinterpret_cast<uintptr_t>(std_in)) << "never left on a closed object";
}

// An emptied or replaced slot 0..2 gets its standard object back, with the
// standard stream on it; the object it held instead is closed.
TEST_F(FdTable, StandardObjectPutBack) {
  std::string p = d / "std";
  spill(p, "x");
  // Holds the addresses of the stream variables, not their values, so each check reads the stream
  // that is current at that moment.
  qxfile_t *const *streams[3] = {&qx_stdin, &qx_stdout, &qx_stderr};
  for (int fd = 0; fd < 3; fd++) {
    // Taken before slot fd is touched, as the reference for its three cases: still in place,
    // emptied and replaced by a file.
    os_file_t *std_obj = os_file_get_std(fd);
    EXPECT_EQ(os_fd_std_restore(fd), 0) << "already there: " << fd;
    EXPECT_EQ(os_fd_get(fd), std_obj);

    EXPECT_EQ(os_fd_close(fd), 0);
    EXPECT_EQ(os_fd_get(fd), nullptr);
    EXPECT_EQ(os_fd_std_restore(fd), 0) << "emptied: " << fd;
    EXPECT_EQ(os_fd_get(fd), std_obj);
    EXPECT_EQ((*streams[fd])->handle, reinterpret_cast<uintptr_t>(std_obj));

    EXPECT_EQ(os_fd_close(fd), 0);
    // Earlier rounds put their slots back, so fd is the lowest empty slot and the open must land
    // in it.
    ASSERT_EQ(os_fd_open(p.c_str(), OS_O_RDONLY), fd) << "the empty slot takes the file";
    EXPECT_NE((*streams[fd])->handle, reinterpret_cast<uintptr_t>(std_obj));
    EXPECT_EQ(os_fd_std_restore(fd), 0) << "replaced: " << fd;
    EXPECT_EQ(os_fd_get(fd), std_obj);
    EXPECT_EQ((*streams[fd])->handle, reinterpret_cast<uintptr_t>(std_obj));
    EXPECT_EQ(os_file_get_std(fd), std_obj) << "the standard object stays open";
  }
  // Slot 3 being the next free one shows that the three rounds used no slot beyond 0..2.
  EXPECT_EQ(os_fd_open(p.c_str(), OS_O_RDONLY), 3) << "no slot left behind";
  for (int fd : {-1, 3, 100}) EXPECT_EQ(os_fd_std_restore(fd), -1) << fd;
}

}  // namespace
