// File object: device choice by path, the local file device, pseudo devices,
// device controls, flag dialects and the standard file objects.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_stat.h"
#include "pal_file/file_test_util.h"

using qxtest::TempDir;

namespace {

// The rows show which part of a path may vary. The "/dev/" prefix matches in any case and with
// backslashes, so "/DEV/zero" finds the zero device. The name after it must match exactly and in
// full, so "/dev/Null" and "/dev/zeros" fall through to the plain file device, as does "dev/null"
// without its leading slash.
TEST(OsFileVdev, DeviceByPath) {
  struct {
    const char *path;
    const char *device;
  } rows[] = {
      {"/dev/null", "null"},     {"/DEV/zero", "zero"},     {"\\dev\\random", "random"}, {"/dev/stdin", "stdin"},
      {"/dev/stdout", "stdout"}, {"/dev/stderr", "stderr"}, {"/dev/zeros", "file"},      {"/dev/Null", "file"},
      {"/tmp/x", "file"},        {"dev/null", "file"},      {"/dev/file", "file"},
  };
  for (auto &r : rows) EXPECT_STREQ(os_file_get_vdev(r.path)->name, r.device) << r.path;
}

TEST(OsFileVdev, PathFix) {
  struct {
    const char *in;
    const char *out;
  } rows[] = {
      {"file:///a//b", "/a/b"}, {"///", "/"},   {"a\\b\\\\c", "a/b/c"}, {"\\\\.\\PhysicalMemory", "/dev/pmem"},
      {"FILE://x", "x"},        {"plain", "plain"},
  };
  char out[4096];
  for (auto &r : rows) {
    ASSERT_NE(os_file_path_fix(r.in, out), nullptr) << r.in;
    EXPECT_STREQ(out, r.out) << r.in;
  }
  // The call receives no buffer length, so a path too long for the 4096-byte array has to be
  // refused with null instead of being copied.
  std::string longp(5000, 'a');
  EXPECT_EQ(os_file_path_fix(longp.c_str(), out), nullptr);
}

TEST(OsFileVdev, NullReadsAsEndOfFileAndTakesEveryWrite) {
  os_file_t *f = os_file_open("/dev/null", OS_FILE_RDWR);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->ops->name, "null");
  // One MiB in a single call must be reported as taken in full; a short count would send callers
  // into a retry loop.
  std::vector<char> big(1 << 20, 'x');
  EXPECT_EQ(os_file_write(f, big.data(), big.size()), (ssize_t)big.size());
  EXPECT_EQ(os_file_write(f, "a", 1), 1);
  char buf[16];
  EXPECT_EQ(os_file_read(f, buf, sizeof buf), 0);
  EXPECT_EQ(os_file_size(f), 0);
  EXPECT_TRUE(os_file_close(f));
}

TEST(OsFileVdev, ZeroAndRandom) {
  os_file_t *z = os_file_open("/dev/zero", OS_FILE_RDONLY);
  ASSERT_NE(z, nullptr);
  // The 0xAA fill makes the zero check meaningful: a read that returned the full count without
  // storing anything would leave nonzero bytes behind.
  std::vector<unsigned char> buf(10000, 0xAA);
  EXPECT_EQ(os_file_read(z, buf.data(), buf.size()), (ssize_t)buf.size());
  for (unsigned char c : buf) ASSERT_EQ(c, 0);
  EXPECT_EQ(os_file_write(z, "a", 1), -1);  // no write slot: refused, process goes on
  os_file_close(z);

  os_file_t *r = os_file_open("/dev/random", OS_FILE_RDONLY);
  ASSERT_NE(r, nullptr);
  std::vector<unsigned char> a(4096), b(4096);
  EXPECT_EQ(os_file_read(r, a.data(), a.size()), 4096);
  EXPECT_EQ(os_file_read(r, b.data(), b.size()), 4096);
  // Both vectors start as zeros, so a read that stored nothing fails here, and would also count
  // 4096 zeros below. Two filled random blocks of this size are equal only with negligible
  // probability.
  EXPECT_NE(a, b);
  size_t zeros = 0;
  for (unsigned char c : a) zeros += c == 0;
  EXPECT_LT(zeros, 100u);  // about 16 expected
  os_file_close(r);
}

TEST(OsFileVdev, CommonInformationRecord) {
  os_file_t *f = os_file_open("/dev/zero", OS_FILE_RDONLY);
  ASSERT_NE(f, nullptr);
  os_file_info_t info;
  // Every field starts as all ones, so the zero size and offset expected below must have been
  // written by the call. The start value 7 of cls serves the same end.
  memset(&info, 0xff, sizeof info);
  ASSERT_TRUE(os_file_ioctl(f, OS_FILE_IOCTL_INFO, &info, sizeof info));
  EXPECT_EQ(info.kind, 3u);
  EXPECT_EQ(info.size, 0u);
  EXPECT_EQ(info.offset, 0u);
  EXPECT_EQ(info.sector_size, 512u);
  uint32_t cls = 7;
  EXPECT_TRUE(os_file_ioctl(f, OS_FILE_IOCTL_ERR_TYPE, &cls, sizeof cls));
  EXPECT_EQ(cls, 0u);
  EXPECT_FALSE(os_file_ioctl(f, 10, nullptr, 0));
  EXPECT_FALSE(os_file_ioctl(nullptr, OS_FILE_IOCTL_INFO, &info, sizeof info));
  os_file_close(f);
}

TEST(OsFileLocal, CreateMakesMissingDirectories) {
  TempDir d;
  std::string p = d / "a/b/c/new.txt";
  os_file_t *f = os_file_open(p.c_str(), OS_FILE_WRONLY | OS_FILE_CREATE | OS_FILE_TRUNC);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(os_file_write(f, "hello", 5), 5);
  EXPECT_STREQ(os_file_get_path(f), p.c_str());
  EXPECT_GE(os_file_get_fd(f), 0);
  EXPECT_TRUE(os_file_close(f));
  EXPECT_EQ(qxtest::read_file(p), "hello");
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  // The group and other write bits are removed from both sides, so a file created as 0664 or as
  // 0644 compares as 0644 alike. The owner's read and write bits and the other read bits still
  // have to be right.
  EXPECT_EQ(st.st_mode & 0777 & ~0022u, 0644u & ~0022u);
}

TEST(OsFileLocal, PermissionRefusalCreatesNothing) {
  TempDir d;
  // With 0755 other users may enter the directory but not create entries in it, so the refusal
  // comes from the missing write permission.
  ASSERT_EQ(chmod(d.path().c_str(), 0755), 0);
  std::string p = d / "x.txt", nested = d / "sub/x.txt";
  int rc = qxtest::as_nobody([&] {
    // The lambda reports through its return value: 1 means the direct create was not refused with
    // EACCES, 2 that the nested create succeeded, 0 that both were refused.
    if (os_file_open(p.c_str(), OS_FILE_WRONLY | OS_FILE_CREATE) != nullptr || errno != EACCES) return 1;
    return os_file_open(nested.c_str(), OS_FILE_WRONLY | OS_FILE_CREATE) == nullptr ? 0 : 2;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(qxtest::exists(p));
  EXPECT_FALSE(qxtest::exists(d / "sub"));
}

TEST(OsFileLocal, MissingFileFailsWithErrno) {
  errno = 0;
  EXPECT_EQ(os_file_open("/nonexistent/qx/none", OS_FILE_RDONLY), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(OsFileLocal, SizeSeekAndPositionalCalls) {
  TempDir d;
  std::string p = d / "five";
  qxtest::write_file(p, std::string(5000, 'q'));
  qxtest::write_file(d / "empty", "");
  os_file_t *f = os_file_open(p.c_str(), OS_FILE_RDWR);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(os_file_size(f), 5000);
  EXPECT_EQ(os_file_seek(f, 100, SEEK_SET), 100);
  EXPECT_EQ(os_file_size(f), 5000);
  EXPECT_EQ(os_file_offset(f), 100);  // the size query keeps the position
  EXPECT_EQ(os_file_pwrit(f, "AB", 2, 10), 2);
  char buf[4] = {};
  EXPECT_EQ(os_file_pread(f, buf, 2, 10), 2);
  EXPECT_STREQ(buf, "AB");
  char v1[3] = {}, v2[3] = {};
  // Four bytes from offset 10 are spread over two buffers: "AB" at 10 and 11, written above, then
  // the original "qq" at 12 and 13. The third byte of each array stays zero and ends the string.
  struct iovec iov[2] = {{v1, 2}, {v2, 2}};
  EXPECT_EQ(os_file_preadv(f, iov, 2, 10), 4);
  EXPECT_STREQ(v1, "AB");
  EXPECT_STREQ(v2, "qq");
  // The positional read, write and vector read all worked at offset 10, yet the file position is
  // still the 100 set by the seek.
  EXPECT_EQ(os_file_offset(f), 100);
  EXPECT_TRUE(os_file_ftruncate(f, 10));
  EXPECT_EQ(os_file_size(f), 10);
  EXPECT_TRUE(os_file_fsync(f));
  os_file_close(f);
  os_file_t *e = os_file_open((d / "empty").c_str(), OS_FILE_RDONLY);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(os_file_size(e), 0);
  os_file_close(e);
}

TEST(OsFileLocal, InformationRecord) {
  TempDir d;
  std::string p = d / "f";
  qxtest::write_file(p, std::string(3000, 'x'));
  os_file_info_t info;
  ASSERT_TRUE(os_file_info_by_path(p.c_str(), &info));
  // The kind is 2 for a regular file and 1 for the directory opened below; the zero device reports
  // 3 in its own test.
  EXPECT_EQ(info.kind, 2u);
  EXPECT_EQ(info.size, 3000u);
  EXPECT_EQ(info.offset, 0u);
  EXPECT_EQ(info.sector_size, 512u);
  EXPECT_STREQ(info.dev_name, "");
  os_file_t *dir = os_file_open(d.path().c_str(), OS_FILE_RDONLY);
  ASSERT_NE(dir, nullptr);
  ASSERT_TRUE(os_file_ioctl(dir, OS_FILE_IOCTL_INFO, &info, sizeof info));
  EXPECT_EQ(info.kind, 1u);
  EXPECT_EQ(info.sector_size, 512u);
  os_file_close(dir);
  // The portable stat record of an open file.
  os_file_t *f = os_file_open(p.c_str(), OS_FILE_RDONLY);
  ASSERT_NE(f, nullptr);
  os_stat_t st{};
  ASSERT_TRUE(os_file_fstat(f, &st));
  EXPECT_EQ(st.size, 3000u);
  EXPECT_TRUE(S_ISREG(st.mode));
  EXPECT_EQ(st.nlink, 1u);
  os_file_close(f);
}

TEST(OsFileLocal, TimesWithZeroSecondsStayUnchanged) {
  TempDir d;
  std::string p = d / "t";
  qxtest::write_file(p, "x");
  os_file_t *f = os_file_open(p.c_str(), OS_FILE_RDWR);
  ASSERT_NE(f, nullptr);
  // Steps on one file: the times set, then the access and modification
  // seconds it must have; a time of zero seconds is left as it was.
  const struct {
    os_file_time_t atime, mtime;
    long want_a, want_a_ns, want_m;
  } steps[] = {
      {{1000000, 500}, {2000000, 0}, 1000000, 500, 2000000},
      {{3000000, 0}, {}, 3000000, 0, 2000000},
      {{}, {4000000, 0}, 3000000, 0, 4000000},
  };
  // Each row starts from what the rows before it left. Row two sets the access time to 3000000 and
  // its nanoseconds from 500 back to 0, while the modification time stays 2000000. Row three does
  // the reverse: the modification time becomes 4000000 and the access time stays 3000000.
  for (const auto &s : steps) {
    os_file_times_t t = {};
    t.atime = s.atime;
    t.mtime = s.mtime;
    ASSERT_TRUE(os_file_futime(f, &t));
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, s.want_a);
    EXPECT_EQ(st.st_atim.tv_nsec, s.want_a_ns);
    EXPECT_EQ(st.st_mtim.tv_sec, s.want_m);
  }
  os_file_close(f);
}

TEST(OsFileLocal, ControlsModeOwnerLockAndUnknownCode) {
  TempDir d;
  std::string p = d / "c";
  qxtest::write_file(p, "0123456789");
  os_file_t *f = os_file_open(p.c_str(), OS_FILE_RDWR);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(os_file_fchmod(f, 0600));
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(os_file_fchown(f, getuid(), getgid()));
  // The offset comes before the length here, the opposite of os_file_pwrit. Offset 4 and length 2
  // replace the bytes "45", which gives "0123ZZ6789".
  EXPECT_TRUE(os_file_pwrite_rec(f, "ZZ", 4, 2));
  EXPECT_EQ(qxtest::read_file(p), "0123ZZ6789");
  EXPECT_TRUE(os_file_ioctl(f, OS_FILE_IOCTL_NOP, nullptr, 0));
  EXPECT_FALSE(os_file_get_sparse_ranges(f, nullptr, 0));
  // errno is cleared first so that the EPERM below can only come from the refused control code.
  errno = 0;
  EXPECT_FALSE(os_file_ioctl(f, 10, nullptr, 0));
  EXPECT_EQ(errno, EPERM);
  // An exclusive lock held here makes a non-waiting lock of another process fail.
  ASSERT_TRUE(os_file_lock(f, 2, 0, 10));
  int rc = qxtest::as_nobody([&] {
    int fd = open(p.c_str(), O_RDONLY);
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 10;
    return fcntl(fd, F_SETLK, &fl) == -1 ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(os_file_lock(f, 3, 0, 10));
  os_file_close(f);
}

TEST(OsFileLocal, TimeoutsAreClamped) {
  TempDir d;
  std::string p = d / "x";
  qxtest::write_file(p, "");
  os_file_t *f = os_file_open(p.c_str(), OS_FILE_RDONLY);
  ASSERT_NE(f, nullptr);
  testing::internal::CaptureStderr();
  // Arguments are milliseconds, while the messages and limits are whole seconds. 500 divides down
  // to 0s and is raised to 1s, 700000 is 700s and is lowered to 600s, and 5000 lies within the
  // range. A clamped value still counts as success.
  EXPECT_TRUE(os_file_set_read_timeout(f, 500));
  EXPECT_TRUE(os_file_set_write_timeout(f, 700000));
  EXPECT_TRUE(os_file_set_read_timeout(f, 5000));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("timeout=0s fix=1s error: too short"), std::string::npos) << err;
  EXPECT_NE(err.find("timeout=700s fix=600s error: too long"), std::string::npos) << err;
  os_file_close(f);
}

TEST(OsFileLocal, OpenNeverBlocksAndLeavesBlockingDescriptor) {
  TempDir d;
  std::string p = d / "fifo";
  ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
  os_file_t *f = os_file_open(p.c_str(), OS_FILE_RDONLY);  // no writer: would hang without O_NONBLOCK
  ASSERT_NE(f, nullptr);
  // O_NONBLOCK is needed only while opening; it must be gone afterwards so that later reads wait
  // for data. Close-on-exec is a descriptor flag, not a status flag, hence the separate F_GETFD
  // query.
  int fl = fcntl(os_file_get_fd(f), F_GETFL);
  EXPECT_EQ(fl & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(os_file_get_fd(f), F_GETFD) & FD_CLOEXEC, 0);
  os_file_close(f);
}

TEST(OsFileLocal, WopenOpen2AndDeleteOnClose) {
  TempDir d;
  std::string p = d / "w";
  qxtest::write_file(p, "abc");
  errno = 0;
  // Disposition 1 creates a new file only, so the existing path is refused. The access value joins
  // the two bits 0x80000000 and 0x40000000, read and write.
  EXPECT_EQ(os_file_wopen(p.c_str(), 0xC0000000u, 0, 1, 0), nullptr);
  EXPECT_EQ(errno, EEXIST);
  os_file_t *f = os_file_wopen(p.c_str(), 0xC0000000u, 0, 2, 0);  // create always: truncates
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(os_file_size(f), 0);
  os_file_close(f);
  // Portable flags: write (1) | create (4) | truncate (0x10), mode given.
  std::string q = d / "o2";
  f = os_file_open2(q.c_str(), 1 | 4 | 0x10, 0640);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(os_file_write(f, "xy", 2), 2);
  // The mark takes effect at close: the data is written normally first, and the path has to be
  // gone once the close has returned.
  os_file_set_auto_del(f, 1);
  EXPECT_TRUE(os_file_close(f));
  EXPECT_FALSE(qxtest::exists(q));
}

TEST(OsFileDispatch, MissingSlotFailsWithoutEnding) {
  os_file_t *f = os_file_open("/dev/stdout", OS_FILE_WRONLY);
  ASSERT_NE(f, nullptr);
  char b[4];
  testing::internal::CaptureStderr();
  // The stdout device has no read procedure. The dispatcher checks the slot before calling through
  // it, prints the failed expression on standard error and returns -1, so the process survives a
  // call the device does not support.
  EXPECT_EQ(os_file_read(f, b, sizeof b), -1);
  EXPECT_EQ(os_file_readv(f, nullptr, 0), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("expr[ctx->ops->read]: assert failed"), std::string::npos) << err;
  EXPECT_NE(err.find("expr[ctx->ops->readv]: assert failed"), std::string::npos) << err;
  os_file_close(f);
}

TEST(OsFileFlags, Dialects) {
  // The second argument is the creation disposition: 2 adds create and truncate (8 | 0x20 = 0x28),
  // 4 only create, 5 only truncate and 3 neither. Access bits are translated separately into 1 for
  // read, 2 for write and 4 for both.
  EXPECT_EQ(os_wflag2pf(0x80000000u | 0x40000000u, 2), 4u | 0x28u);
  EXPECT_EQ(os_wflag2pf(0x20000000u, 4), 1u | 8u);
  EXPECT_EQ(os_wflag2pf(0x40000000u, 5), 2u | 0x20u);
  EXPECT_EQ(os_wflag2pf(0, 3), 0u);
  struct {
    uint32_t in, out;
  } pf[] = {{0, 1 | 0x80}, {1, 2 | 0x80}, {2, 4 | 0x80}, {3, 0x80}, {1 | 4 | 8 | 0x10, 2 | 8 | 0x10 | 0x20 | 0x80},
            {0x20 | 0x200, 1 | 0x40 | 0x800 | 0x80}};
  // Portable access is a number in the low two bits, not a mask: 0, 1 and 2 become the bits 1, 2
  // and 4, and 3 yields no access bit. In the fifth row write gives 2, create 8, append 0x10 and
  // truncate 0x20. Each result also carries 0x80.
  for (auto &r : pf) EXPECT_EQ(os_oflag2pf(r.in), r.out) << r.in;
  // Words may be separated by commas, hyphens or dots, and case is ignored. An unknown word such
  // as "foo" is skipped, and "readonly" replaces an earlier "rw", so the third string yields
  // access 1 and not 4.
  EXPECT_EQ(os_sflag2pf("RW,sync"), 4u | 0x800u);
  EXPECT_EQ(os_sflag2pf("rw-foo"), 4u);
  EXPECT_EQ(os_sflag2pf("rw.readonly.direct-vss"), 1u | 0x40u | 0x10000u);
  EXPECT_EQ(os_sflag2pf(""), 0u);
  EXPECT_EQ(os_oflag2sysflag(2 | 4 | 0x40 | 0x1000), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
  EXPECT_EQ(os_oflag2sysflag(3), O_RDONLY);
  EXPECT_EQ(os_sysflag2oflag(O_WRONLY | O_APPEND | O_NOFOLLOW), 1u | 8u | 0x80u);
}

TEST(OsFileErrType, Classes) {
  EXPECT_EQ(os_file_err_type(0, 0), 0);
  EXPECT_EQ(os_file_err_type(0, EIO), 1);
  EXPECT_EQ(os_file_err_type(0, ENXIO), 2);
  EXPECT_EQ(os_file_err_type(0, ENOENT), 3);
  // The first argument selects the numbering of the second. The value 2 is class 2 here, but as
  // ENOENT, also 2, it was class 3 in the line above.
  EXPECT_EQ(os_file_err_type(1, 2), 2);
  EXPECT_EQ(os_file_err_type(1, 55), 2);
  EXPECT_EQ(os_file_err_type(1, 23), 1);
  EXPECT_EQ(os_file_err_type(1, 1117), 1);
  EXPECT_EQ(os_file_err_type(1, 5), 3);
}

// ---- standard file objects ----

static std::string g_captured;
// Each call is recorded as handle, colon and data, so one string shows both which handle was
// passed and in what order the writes came.
static ssize_t capture_write(os_handle_t h, const void *data, size_t len) {
  g_captured += std::to_string(h) + ":" + std::string(static_cast<const char *>(data), len);
  return (ssize_t)len;
}
// Hands out at most the three letters without the closing NUL, and starts over on each call, so it
// never signals end of file.
static ssize_t feed_read(os_handle_t, void *buf, size_t len) {
  const char text[] = "fed";
  size_t n = len < 3 ? len : 3;
  memcpy(buf, text, n);
  return (ssize_t)n;
}

TEST(OsFileStd, ProceduresCanBeReplacedAndReset) {
  ASSERT_EQ(os_file_std_init(), 0);
  os_file_t *out = os_file_get_std(1);
  os_file_t *in = os_file_get_std(0);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(in, nullptr);
  EXPECT_STREQ(out->ops->name, "stdout");
  // The private value is the descriptor plus one: 2 for standard output, and 1 for standard input
  // further down.
  EXPECT_EQ(os_file_get_priv(out), 2u);
  g_captured.clear();
  ASSERT_TRUE(os_file_set_std_fd_proc(out, 77, nullptr, capture_write));
  ASSERT_TRUE(os_file_set_std_fd_proc(in, 78, feed_read, nullptr));
  EXPECT_EQ(os_file_write(out, "hi", 2), 2);
  EXPECT_EQ(os_file_pwrit(out, "!", 1, 99), 1);
  char b[8] = {};
  EXPECT_EQ(os_file_read(in, b, sizeof b), 3);
  EXPECT_STREQ(b, "fed");
  // The plain and the positional write both arrive at the one replacement procedure with handle
  // 77. The offset 99 has no effect on what it receives.
  EXPECT_EQ(g_captured, "77:hi77:!");
  // The reset takes no object and restores both streams, whose private values go from 77 and 78
  // back to 2 and 1.
  os_file_reset_std_fd_proc();
  EXPECT_EQ(os_file_get_priv(out), 2u);
  EXPECT_EQ(os_file_get_priv(in), 1u);
  EXPECT_EQ(out->ops->writ(2, "", 0), 0);  // the device's own procedure again
  TempDir d;
  std::string p = d / "plain";
  qxtest::write_file(p, "");
  os_file_t *plain = os_file_open(p.c_str(), OS_FILE_RDONLY);
  // Only standard objects accept replacement procedures; an ordinary file is refused.
  EXPECT_FALSE(os_file_set_std_fd_proc(plain, 1, feed_read, nullptr));
  os_file_close(plain);
}

}  // namespace
