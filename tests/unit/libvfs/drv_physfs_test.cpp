// The archive driver: mounts of a ZIP file and of memory images, reads at
// offsets, seeks from every origin with tell after them, the read-only
// answers, shared mounts of one archive and the mount numbers.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/log_hook.h"
#include "libpal/network/url.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_mount.h"
#include "libpal/os/posix/os_stat.h"
#include "libvfs/vfs_test_util.h"

using vfstest::VfsTest;

namespace {

// The head of the driver's mount handle.
struct ArMountView {
  // These fields must match the start of the driver's own handle in order and type, because the
  // test reads number through a cast of drv_mnt.
  int kind;
  verror_t *err;
  int number;
};

// Offers one archive in two forms, as the file zip_ and as its bytes in image_, so a test can
// mount either and expect the same members.
class ArchiveTest : public VfsTest {
 protected:
  void SetUp() override {
    VfsTest::SetUp();
    zip_ = dir_ / "pack.zip";
    ASSERT_TRUE(vfstest::make_zip(zip_));
    image_ = fstest::slurp(zip_);
  }
  // The URL carries the address and size of image_, not its content, so image_ must stay in place
  // and unchanged while the URL is in use.
  std::string mem_url(const char *extra = "") {
    char addr[URL_STORE_SIZE];
    url_mem_fmt(addr, image_.data(), image_.size());
    return std::string(addr) + "?mount_fs=physfs&ftype=zip" + extra;
  }
  // Reads in pieces of 1000 bytes until a read gives 0 or fails. An error therefore looks like an
  // early end, which callers notice by comparing the whole content.
  std::string read_all(vfs_handle_t *f) {
    std::string s;
    char buf[1000];
    ssize_t n;
    while ((n = vfs_read(f, buf, sizeof buf)) > 0) s.append(buf, (size_t)n);
    return s;
  }
  std::string zip_, image_;
};

}  // namespace

TEST_F(ArchiveTest, ReadsMembersOfFileAndMemoryMounts) {
  const std::string big = vfstest::big_member();
  for (const std::string &url : {zip_, mem_url()}) {
    SCOPED_TRACE(url);
    vfs_mount_t *m = vfs_mount(url.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    // The plain file path names no driver, yet it has to reach the same one as the memory URL that
    // asks for it.
    EXPECT_STREQ(m->drv->name, "physfs");
    int type = 0;
    EXPECT_EQ(vfs_get_fs_type(m, &type), 0);
    EXPECT_EQ(type, VFS_FS_ARCHIVE);
    // A slash before or after the member's name makes no difference.
    for (const char *name : {"a.txt", "/a.txt", "a.txt/"}) {
      vfs_handle_t *f = vfs_open(m, name, OS_FILE_RDONLY);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_EQ(read_all(f), vfstest::kSmall);
      EXPECT_EQ(vfs_close(f), 0);
    }
    vfs_handle_t *f = vfs_open(m, "dir/b.bin", OS_FILE_RDONLY);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), big);
    // Reading at an offset starts there; offset -1 continues.
    char buf[50];
    // Calls the driver directly to pass the offset itself. Bytes 100 to 119 come first, so the
    // read with -1 goes on at 120.
    ASSERT_EQ(m->drv->read(f->drv_h, buf, 20, 100), 20);
    EXPECT_EQ(std::string(buf, 20), big.substr(100, 20));
    ASSERT_EQ(m->drv->read(f->drv_h, buf, 20, -1), 20);
    EXPECT_EQ(std::string(buf, 20), big.substr(120, 20));
    // Positional reads through the window, whose size cannot be had.
    for (int64_t at : {60000, 5, 69990, 70000, 30000}) {
      ssize_t n = vfs_pread(f, buf, sizeof buf, at);
      // The member has 70000 bytes: at 69990 only 10 of the 50 are left, and at 70000 none, which
      // must give 0 and not an error. The offsets jump back and forth, so data kept from an
      // earlier read cannot simply be reused.
      size_t want = std::min<size_t>(sizeof buf, big.size() - (size_t)at);
      ASSERT_EQ(n, (ssize_t)want) << at;
      EXPECT_EQ(std::string(buf, want), big.substr((size_t)at, want));
    }
    vfs_close(f);
    EXPECT_EQ(vfs_umount(m), 0);
  }
}

TEST_F(ArchiveTest, SeeksFromEveryOriginAndTells) {
  const std::string big = vfstest::big_member();
  vfs_mount_t *m = vfs_mount(mem_url().c_str(), nullptr);
  vfs_handle_t *f = vfs_open(m, "dir/b.bin", OS_FILE_RDONLY);
  ASSERT_NE(f, nullptr);
  // Origin 0 is the start, 1 the current position and 2 the end. The rows build on each other:
  // 1000, then +500 gives 1500, then -200 gives 1300, so their order matters.
  struct Row {
    int64_t off;
    int whence;
    int64_t pos;
  } rows[] = {{1000, 0, 1000}, {500, 1, 1500}, {-200, 1, 1300}, {-10, 2, 69990},
              {0, 2, 70000},   {0, 0, 0},      {0, 1, 0},       {-70000, 2, 0}};
  for (const Row &r : rows) {
    ASSERT_EQ(vfs_lseek(f, r.off, r.whence), r.pos) << r.off << " " << r.whence;
    EXPECT_EQ(vfs_lseek(f, 0, 1), r.pos);  // tell
    char c;
    if (r.pos < (int64_t)big.size()) {
      ASSERT_EQ(vfs_read(f, &c, 1), 1);
      EXPECT_EQ(c, big[(size_t)r.pos]);
      // Takes back the one byte just read, since a following row with origin 1 counts from r.pos.
      vfs_lseek(f, -1, 1);
    }
  }
  // Refused are a position before the start, here -1 directly or as 70000 - 70001, and an unknown
  // origin.
  EXPECT_EQ(vfs_lseek(f, -1, 0), -1);
  EXPECT_EQ(vfs_lseek(f, -70001, 2), -1);
  EXPECT_EQ(vfs_lseek(f, 0, 3), -1);
  vfs_close(f);
  vfs_umount(m);
}

TEST_F(ArchiveTest, ReadOnlyAnswers) {
  vfs_mount_t *m = vfs_mount(zip_.c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  // Every file opens for reading, whatever the flags; writes fail.
  vfs_handle_t *f = vfs_open(m, "a.txt", OS_FILE_WRONLY);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vfs_write(f, "x", 1), -1);
  EXPECT_EQ(vfs_get_verrno(f), VERR_GENERAL_FAILURE);
  EXPECT_STRNE(vfs_strerror(f), "");
  os_stat_t st;
  EXPECT_EQ(vfs_fstat(f, &st), -1);
  EXPECT_EQ(vfs_get_verrno(f), VERR_NOT_SUPPORTED);
  EXPECT_EQ(vfs_fsync(f), -1);
  EXPECT_EQ(vfs_ftruncate(f, 0), -1);
  EXPECT_EQ(vfs_flock(f, 1), -1);
  // The text belongs to the latest failure on the handle, here the lock.
  EXPECT_STREQ(vfs_strerror(f), "Not supported.");
  vfs_close(f);
  EXPECT_EQ(vfs_opendir(m, "dir"), nullptr);
  // No directory handle exists after the failure, so the error is found on the mount.
  EXPECT_EQ(vfs_get_verrno(m), VERR_NOT_SUPPORTED);
  os_vol_info_t vi;
  EXPECT_EQ(vfs_statfs(m, &vi), -1);
  EXPECT_EQ(vfs_mkdir(m, "d"), -1);
  int q = 5;
  EXPECT_EQ(vfs_query(m, &q), 0);
  EXPECT_EQ(q, 0);
  errno = 0;
  EXPECT_EQ(vfs_open(m, "missing.txt", OS_FILE_RDONLY), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(vfs_get_verrno(m), VERR_GENERAL_FAILURE);
  EXPECT_STRNE(vfs_strerror(m), "");
  EXPECT_EQ(vfs_open(m, "../pack.zip", OS_FILE_RDONLY), nullptr);
  // Hooked in just before the unmount, so the loop below looks for a complaint from that step; it
  // also passes when nothing was logged.
  LogHook hook;
  EXPECT_EQ(vfs_umount(m), 0);
  for (const LogCall &c : g_log_calls) EXPECT_EQ(c.text.find("unmount2"), std::string::npos) << c.text;
}

TEST_F(ArchiveTest, BadMountsAreRefused) {
  verror_t err{};
  // "zz" does not give a usable memory address, and the message repeats the whole URL, query
  // included.
  EXPECT_EQ(vfs_mount("mem://zz?mount_fs=physfs", &err), nullptr);
  EXPECT_EQ(err.code, VERR_INVALID_PARAMETER);
  EXPECT_STREQ(err.text, "url [mem://zz?mount_fs=physfs] invalid");
  fstest::spill(dir_ / "junk.zip", "not an archive at all");
  // The name looks like an archive, but the content decides and the mount fails.
  EXPECT_EQ(vfs_mount((dir_ / "junk.zip").c_str(), &err), nullptr);
  EXPECT_EQ(err.code, VERR_GENERAL_FAILURE);
  EXPECT_STRNE(err.text, "");
  EXPECT_EQ(vfs_mount((dir_ / "none.zip").c_str(), &err), nullptr);
  std::string junk = "garbage bytes";
  char addr[URL_STORE_SIZE];
  url_mem_fmt(addr, junk.data(), junk.size());
  EXPECT_EQ(vfs_mount((std::string(addr) + "?mount_fs=physfs").c_str(), &err), nullptr);
}

// Both mounts use the same file, so unmounting one must not take the archive away from the other,
// neither for a file already open nor for a later open.
TEST_F(ArchiveTest, OneArchiveMountedTwiceServesBoth) {
  vfs_mount_t *a = vfs_mount(zip_.c_str(), nullptr);
  vfs_mount_t *b = vfs_mount(zip_.c_str(), nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  vfs_handle_t *fb = vfs_open(b, "a.txt", OS_FILE_RDONLY);
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(vfs_umount(a), 0);
  EXPECT_EQ(read_all(fb), vfstest::kSmall);  // the other mount still serves
  vfs_close(fb);
  vfs_handle_t *again = vfs_open(b, "a.txt", OS_FILE_RDONLY);
  ASSERT_NE(again, nullptr);
  vfs_close(again);
  EXPECT_EQ(vfs_umount(b), 0);
}

TEST_F(ArchiveTest, MountNumbersKeepGrowingAcrossRestarts) {
  std::vector<int> numbers;
  for (int i = 0; i < 3; i++) {
    vfs_mount_t *m = vfs_mount(mem_url().c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    // The number is copied out before the unmount, after which the handle may no longer be read.
    numbers.push_back(static_cast<ArMountView *>(m->drv_mnt)->number);
    vfs_handle_t *f = vfs_open(m, "a.txt", OS_FILE_RDONLY);
    ASSERT_NE(f, nullptr);
    vfs_close(f);
    vfs_umount(m);
    // The library is shut down and started again in each round, and the count must carry on
    // regardless.
    libvfs_exit();
    libvfs_init();
  }
  // Only the differences are compared, because earlier mounts in the same process may already have
  // raised the first number.
  EXPECT_EQ(numbers[1], numbers[0] + 1);
  EXPECT_EQ(numbers[2], numbers[1] + 1);
}
