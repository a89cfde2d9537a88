// The core: handle checks, driver selection, empty driver slots, mounts and
// unmounts, the caches of positional I/O against plain reads and writes,
// handle listing, times and directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/log_hook.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_mount.h"
#include "libpal/os/posix/os_stat.h"
#include "libpal/tframe/cache_pwrite.h"
#include "libvfs/vfs_drv.h"
#include "libvfs/vfs_test_util.h"

using vfstest::VfsTest;

namespace {

// A driver that accepts URLs starting with its name and serves nothing but
// mounts and opens; every other slot is empty.
struct FakeMount {
  int kind = 1;
  std::string url;
};
struct FakeFile {
  int kind = 2;
};

// Returns 0 to accept a URL and -1 to refuse it. URLs starting with "any" pass both probes, so for
// them only the order in which drivers are asked decides.
int fake_probe_a(const char *url) { return strncmp(url, "a:", 2) == 0 || strncmp(url, "any", 3) == 0 ? 0 : -1; }
int fake_probe_b(const char *url) { return strncmp(url, "b:", 2) == 0 || strncmp(url, "any", 3) == 0 ? 0 : -1; }
void *fake_mount(const char *url, int, verror_t *err, vfs_mount_t *) {
  // A URL can pass the probe and still fail here: "a:fail" is accepted by fake_probe_a, then this
  // branch gives null with code -102 and its message in err.
  if (strstr(url, "fail")) {
    VERROR_SET(err, -102, "%s", "no such archive");
    return nullptr;
  }
  return new FakeMount{1, url};
}
// The core hands back the untyped pointer that fake_mount returned, so the cast must name the type
// allocated there. fake_open and fake_close pair up in the same way.
int fake_umount(void *m) {
  delete static_cast<FakeMount *>(m);
  return 0;
}
// Succeeds for every path and flag, so a failing call on such a file comes from an empty slot and
// not from the open.
void *fake_open(void *, const char *, uint32_t, vfs_handle_t *) { return new FakeFile; }
int fake_close(void *f) {
  delete static_cast<FakeFile *>(f);
  return 0;
}

vfs_drv_t make_fake(int id, const char *name, int (*probe)(const char *)) {
  // Value initialisation sets all slots to null. Those not assigned below stay empty, which
  // EmptySlotsAnswerNotSupported depends on.
  vfs_drv_t d{};
  d.id = id;
  d.name = name;
  d.probe = probe;
  d.mount = fake_mount;
  d.umount = fake_umount;
  d.open = fake_open;
  d.close = fake_close;
  return d;
}

// The two ids differ so that m->drv->id shows which driver took a mount. The records have static
// lifetime because the registry is given pointers to them.
const vfs_drv_t kFakeA = make_fake(7, "fa", fake_probe_a);
const vfs_drv_t kFakeB = make_fake(8, "fb", fake_probe_b);

// Replaces the registry for one test.
class FakeRegistry {
 public:
  // The fixture has already started the core, so it is stopped before the driver list changes and
  // started again with the new one. The caller's array must outlive this object.
  FakeRegistry(const vfs_drv_t *const *d, int n) {
    libvfs_exit();
    vfs_set_test_drivers(d, n);
    libvfs_init();
  }
  // Runs at the end of the test body, before the fixture's TearDown, and leaves a started core for
  // TearDown to stop. The count is -1 here because 0 stands for a registry that is really empty,
  // as EmptyRegistryFindsNoDriver uses it.
  ~FakeRegistry() {
    libvfs_exit();
    vfs_set_test_drivers(nullptr, -1);
    libvfs_init();
  }
};

std::string file_url(const fstest::Dir &d, const std::string &query = "") { return d.path() + query; }

}  // namespace

TEST_F(VfsTest, BadHandlesAreRejected) {
  vfs_mount_t *m = vfs_mount(file_url(dir_).c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  fstest::spill(dir_ / "f", "data");
  vfs_handle_t *f = vfs_open(m, "f", OS_FILE_RDONLY);
  ASSERT_NE(f, nullptr);
  vfs_mount_t fake_mount_rec{};  // magic 0
  // Both casts give non-null pointers to live records of the wrong kind, so a null check alone
  // can't refuse them.
  auto *as_file = reinterpret_cast<vfs_handle_t *>(m);
  auto *as_mount = reinterpret_cast<vfs_mount_t *>(f);
  char buf[8];
  // The refused closes must leave the mount behind as_file untouched, since m is still used and
  // unmounted at the end of the test.
  for (vfs_handle_t *bad : {static_cast<vfs_handle_t *>(nullptr), as_file}) {
    EXPECT_EQ(vfs_read(bad, buf, 1), -1);
    EXPECT_EQ(vfs_pread(bad, buf, 1, 0), -1);
    EXPECT_EQ(vfs_write(bad, "x", 1), -1);
    EXPECT_EQ(vfs_lseek(bad, 0, 0), -1);
    EXPECT_EQ(vfs_close(bad), -1);
    EXPECT_EQ(vfs_closedir(bad), -1);
    EXPECT_EQ(vfs_readdir(bad), nullptr);
  }
  EXPECT_EQ(vfs_closedir(f), -1);  // a file is no directory
  EXPECT_EQ(vfs_readdir(f), nullptr);
  // fake_mount_rec lives on the stack, so vfs_umount has to refuse it before it releases anything.
  for (vfs_mount_t *bad : {static_cast<vfs_mount_t *>(nullptr), &fake_mount_rec, as_mount}) {
    EXPECT_EQ(vfs_open(bad, "f", OS_FILE_RDONLY), nullptr);
    EXPECT_EQ(vfs_opendir(bad, ""), nullptr);
    EXPECT_EQ(vfs_umount(bad), -1);
    EXPECT_EQ(vfs_mkdir(bad, "d"), -1);
  }
  EXPECT_STREQ(vfs_strerror(&fake_mount_rec), "invalid handle error");
  EXPECT_EQ(vfs_get_verrno(nullptr), -1);
  EXPECT_EQ(vfs_handle_mount(f), m);  // a file's errors are its mount's
  // Succeeds only if the refused vfs_closedir and the calls through as_mount left the file open.
  EXPECT_EQ(vfs_close(f), 0);
  EXPECT_EQ(vfs_umount(m), 0);
}

TEST_F(VfsTest, EmptyRegistryFindsNoDriver) {
  // C++ has no arrays of length zero, so one null entry fills the array and the count of 0 passed
  // below makes the registry empty.
  const vfs_drv_t *none[] = {nullptr};
  FakeRegistry reg(none, 0);
  LogHook hook;
  EXPECT_EQ(vfs_mount2("/tmp", 0, nullptr), nullptr);
  bool logged = false;
  // Searches all captured calls instead of the last one, so further log lines around the failure
  // do no harm.
  for (const LogCall &c : g_log_calls) logged |= c.level == LOG_LV_ERR && c.text == "find_drv failed";
  EXPECT_TRUE(logged);
}

TEST_F(VfsTest, LastRegisteredDriverIsAskedFirst) {
  // "a:x" is refused by the second driver and falls through to the first, id 7. "any" suits both
  // and goes to the one registered last, id 8.
  const vfs_drv_t *drivers[] = {&kFakeA, &kFakeB};
  FakeRegistry reg(drivers, 2);
  struct Row {
    const char *url;
    int id;
  } rows[] = {{"a:x", 7}, {"b:x", 8}, {"any", 8}};
  for (const Row &r : rows) {
    vfs_mount_t *m = vfs_mount(r.url, nullptr);
    ASSERT_NE(m, nullptr) << r.url;
    EXPECT_EQ(m->drv->id, r.id) << r.url;
    EXPECT_EQ(vfs_umount(m), 0);
  }
  verror_t err{};
  EXPECT_EQ(vfs_mount("c:x", &err), nullptr);  // no probe accepts
  // Unlike "c:x", this URL finds a driver, and the code and text checked next are those that
  // fake_mount stored.
  EXPECT_EQ(vfs_mount("a:fail", &err), nullptr);
  EXPECT_EQ(err.code, -102);
  EXPECT_STREQ(verror_msg(&err), "no such archive");
}

TEST_F(VfsTest, BuiltInDriversByUrl) {
  const vfs_drv_t *ar = vfs_drv_physfs();
  // accept holds the probe's own result, 0 or -1. The rows show that the extension is matched
  // without regard to case, that "zip" without a dot is no extension, and that mount_fs=physfs
  // gets a URL accepted whose name alone would not.
  struct Row {
    const char *url;
    int accept;
  } rows[] = {
      {"/x/pack.zip", 0},          {"/x/PACK.ZIP", 0},
      {"/x/pack.7z", 0},           {"/x/pack.txt", -1},
      {"/x/zip", -1},              {"/x/pack.txt?mount_fs=physfs", 0},
      {"mem://1_2?mount_fs=physfs&ftype=zip", 0}, {"/x/pack.txt?mount_fs=other", -1},
  };
  for (const Row &r : rows) EXPECT_EQ(ar->probe(r.url), r.accept) << r.url;
  // The file driver takes any URL, so it has to be asked after the archive driver, or the archive
  // driver's probe would never get its turn.
  EXPECT_EQ(vfs_drv_file()->probe("anything at all"), 0);
  vfs_mount_t *m = vfs_mount(dir_.path().c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  int type = 0;
  EXPECT_EQ(vfs_get_fs_type(m, &type), 0);
  EXPECT_EQ(type, VFS_FS_FILE);
  EXPECT_STREQ(m->drv->name, "file");
  vfs_umount(m);
}

TEST_F(VfsTest, EmptySlotsAnswerNotSupported) {
  const vfs_drv_t *drivers[] = {&kFakeA};
  FakeRegistry reg(drivers, 1);
  vfs_mount_t *m = vfs_mount("a:x", nullptr);
  ASSERT_NE(m, nullptr);
  vfs_handle_t *f = vfs_open(m, "f", OS_FILE_RDONLY);
  ASSERT_NE(f, nullptr);
  char buf[4];
  os_stat_t st;
  os_vol_info_t vi;
  // A braced list is evaluated from left to right, so the calls run in the order written and are
  // all done before the first check. The casts bring the different result types to one.
  std::vector<std::pair<const char *, long>> calls = {
      {"read", (long)vfs_read(f, buf, 4)},       {"pread", (long)vfs_pread(f, buf, 4, 0)},
      {"lseek", (long)vfs_lseek(f, 0, 0)},         {"fsync", vfs_fsync(f)},
      {"fstat", vfs_fstat(f, &st)},          {"ftruncate", vfs_ftruncate(f, 0)},
      {"flock", vfs_flock(f, 1)},            {"futime", vfs_futime(f, nullptr)},
      {"fchmod", vfs_fchmod(f, 0600)},       {"statfs", vfs_statfs(m, &vi)},
      {"mkdir", vfs_mkdir(m, "d")},          {"size", (long)vfs_get_fsize(f)},
  };
  for (auto &c : calls) {
    EXPECT_EQ(c.second, -1) << c.first;
  }
  // Read through the file but stored in the mount, which is why the next line finds the matching
  // text through m.
  EXPECT_EQ(vfs_get_verrno(f), VERR_NOT_SUPPORTED);
  EXPECT_STREQ(vfs_strerror(m), "Not supported.");
  EXPECT_EQ(vfs_wopen(m, "f", 1, 0, nullptr, 3, 0, nullptr), nullptr);
  // The driver does have an open, and vfs_open worked above; vfs_open2 doesn't fall back to it.
  EXPECT_EQ(vfs_open2(m, "f", 0, 0), nullptr);
  EXPECT_EQ(vfs_opendir(m, ""), nullptr);
  EXPECT_EQ(vfs_get_verrno(m), VERR_NOT_SUPPORTED);
  EXPECT_EQ(vfs_umount(m), 0);  // closes the file that is still open
}

TEST_F(VfsTest, UnmountClosesOpenHandlesAndKeepsBufferedWrites) {
  vfs_mount_t *m = vfs_mount(dir_.path().c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  vfs_handle_t *w = vfs_open(m, "out", OS_FILE_WRONLY | OS_FILE_CREATE | OS_FILE_TRUNC);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(vfs_pwrite(w, "buffered", 8, 0), 8);
  EXPECT_EQ(fstest::slurp(dir_ / "out"), "");  // still in the write buffer
  fstest::spill(dir_ / "in", "x");
  // The handles of this file and of the directory are dropped on purpose: unmounting has to find
  // them through the mount's own lists.
  ASSERT_NE(vfs_open(m, "in", OS_FILE_RDONLY), nullptr);
  ASSERT_NE(vfs_opendir(m, ""), nullptr);
  // Files and directories are counted apart: "out" and "in" make 2, the root directory makes 1.
  EXPECT_EQ(m->files.count, 2u);
  EXPECT_EQ(m->dirs.count, 1u);
  EXPECT_EQ(vfs_umount(m), 0);
  // No one closed w, so these 8 bytes can only have reached the disk through the unmount.
  EXPECT_EQ(fstest::slurp(dir_ / "out"), "buffered");
}

TEST_F(VfsTest, CachedPositionalIoMatchesPlainIo) {
  // The fixed seed gives the same data, sizes and offsets on each run, so a failure can be
  // repeated.
  std::mt19937 gen(7);
  std::string data(5 << 20, 0);
  for (char &c : data) c = (char)gen();
  // Default caches, small ones, and none. With the small sizes, reads of up to 199999 bytes exceed
  // the 64k window, and writes of up to 70000 bytes can straddle the end of the 100k buffer.
  for (const char *query : {"", "?rcache_size=64k&wcache_size=100k", "?rcache_size=0&wcache_size=0"}) {
    SCOPED_TRACE(query);
    vfs_mount_t *m = vfs_mount((dir_.path() + query).c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    // Writes of random sizes, mostly contiguous, some going back.
    vfs_handle_t *w = vfs_open(m, "blob", OS_FILE_WRONLY | OS_FILE_CREATE | OS_FILE_TRUNC);
    ASSERT_NE(w, nullptr);
    size_t off = 0;
    while (off < data.size()) {
      // The + 1 keeps n above zero so that the loop ends, and the minimum makes the last write
      // stop exactly at the end of data.
      size_t n = std::min<size_t>(gen() % 70000 + 1, data.size() - off);
      ASSERT_EQ(vfs_pwrite(w, data.data() + off, n, (int64_t)off), (ssize_t)n);
      // Goes back before the start of the write just made: with off 5000 it rewrites bytes 4900 to
      // 4999, and the next write jumps forward again. The bytes are the same as before, so the
      // final file must still equal data.
      if (gen() % 9 == 0 && off > 100) {  // rewrite an earlier stretch
        ASSERT_EQ(vfs_pwrite(w, data.data() + off - 100, 100, (int64_t)off - 100), 100);
      }
      off += n;
    }
    // Has to be checked before the close, after which w is no longer valid.
    EXPECT_EQ(w->wcache != nullptr, strstr(query, "wcache_size=0") == nullptr);
    ASSERT_EQ(vfs_close(w), 0);
    ASSERT_EQ(fstest::slurp(dir_ / "blob"), data);

    vfs_handle_t *r = vfs_open(m, "blob", OS_FILE_RDONLY);
    ASSERT_NE(r, nullptr);
    std::vector<char> buf(200000);
    for (int i = 0; i < 300; i++) {
      // The offset may lie up to 999 bytes past the end. For 500 bytes asked at 100 before the
      // end, want is 100; at or past the end it is 0.
      size_t at = gen() % (data.size() + 1000), n = gen() % buf.size();
      ssize_t got = vfs_pread(r, buf.data(), n, (int64_t)at);
      size_t want = at >= data.size() ? 0 : std::min(n, data.size() - at);
      ASSERT_EQ(got, (ssize_t)want) << at << " " << n;
      ASSERT_EQ(0, memcmp(buf.data(), data.data() + at, want));
    }
    EXPECT_EQ(r->rcache != nullptr, strstr(query, "rcache_size=0") == nullptr);
    // Offset -1 is the driver's current position, past any window.
    ASSERT_EQ(vfs_lseek(r, 1000, 0), 1000);
    ASSERT_EQ(vfs_pread(r, buf.data(), 10, -1), 10);
    EXPECT_EQ(0, memcmp(buf.data(), data.data() + 1000, 10));
    // The read at -1 moved the driver's position on by its 10 bytes, so the plain read continues
    // at 1010.
    ASSERT_EQ(vfs_read(r, buf.data(), 5), 5);
    EXPECT_EQ(0, memcmp(buf.data(), data.data() + 1010, 5));
    EXPECT_EQ(vfs_get_fsize(r), (int64_t)data.size());
    vfs_close(r);

    // Read-write files get neither cache.
    vfs_handle_t *rw = vfs_open(m, "blob", OS_FILE_RDWR);
    ASSERT_NE(rw, nullptr);
    // Replaces bytes 10 and 11, and the read from 9 to 12 must show them between their old
    // neighbours at once. The changed file doesn't disturb the next round, which truncates and
    // rewrites it.
    ASSERT_EQ(vfs_pwrite(rw, "XY", 2, 10), 2);
    ASSERT_EQ(vfs_pread(rw, buf.data(), 4, 9), 4);
    EXPECT_EQ(std::string(buf.data(), 4), std::string(1, data[9]) + "XY" + data[12]);
    EXPECT_EQ(rw->rcache, nullptr);
    EXPECT_EQ(rw->wcache, nullptr);
    vfs_close(rw);
    vfs_umount(m);
  }
}

TEST_F(VfsTest, CallsAfterPositionalWritesSeeTheBytes) {
  vfs_mount_t *m = vfs_mount(dir_.path().c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  vfs_handle_t *w = vfs_open(m, "f", OS_FILE_WRONLY | OS_FILE_CREATE | OS_FILE_TRUNC);
  ASSERT_EQ(vfs_pwrite(w, "0123456789", 10, 0), 10);
  EXPECT_EQ(vfs_get_fsize(w), 10);  // fstat flushes first
  ASSERT_EQ(vfs_pwrite(w, "abc", 3, 10), 3);
  // The size is 10 + 3 = 13 only if the buffered "abc" is written out before the driver seeks to
  // the end.
  EXPECT_EQ(vfs_lseek(w, 0, 2), 13);
  ASSERT_EQ(vfs_pwrite(w, "Z", 1, 13), 1);
  // "Z" must be flushed before the cut. Written afterwards, it would land at offset 13 and make
  // the file 14 bytes long again.
  EXPECT_EQ(vfs_ftruncate(w, 12), 0);
  EXPECT_EQ(vfs_fsync(w), 0);
  EXPECT_EQ(fstest::slurp(dir_ / "f"), "0123456789ab");
  vfs_close(w);
  vfs_umount(m);
}

TEST_F(VfsTest, HandleListingAndMountDirectory) {
  vfs_mount_t *m = vfs_mount(dir_.path().c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  fstest::spill(dir_ / "f", "x");
  vfs_handle_t *f = vfs_open(m, "f", OS_FILE_RDONLY);
  vfs_handle_t *d = vfs_opendir(m, "");
  char *text = vfs_dump_handles(m);
  char want[256];
  // The listing prints only the low 32 bits of a handle, so the expected text cuts the pointers
  // the same way. Files come before directories, and the root opened as "" has an empty name.
  snprintf(want, sizeof want, "file_name=f h=%x\ndir_name= h=%x\n", (unsigned)(uintptr_t)f, (unsigned)(uintptr_t)d);
  EXPECT_STREQ(text, want);
  // The caller owns the text and releases it with os_free, even when the listing is empty.
  os_free(text);
  {
    LogHook hook;
    EXPECT_EQ(vfs_symlink(m, "f", "l"), -1);
    ASSERT_FALSE(g_log_calls.empty());
    EXPECT_EQ(g_log_calls.back().text, "error:mnt_dir not set\n");
  }
  EXPECT_EQ(vfs_set_mnt_dir(m, "/"), 0);
  EXPECT_EQ(m->mnt_dir_len, 1u);
  EXPECT_EQ(vfs_symlink(m, "f", "l"), 0);
  char link[64] = {0};
  // The result is the length of the target "f"; "/f" would have given 2.
  EXPECT_EQ(vfs_readlink(m, "l", link, sizeof link), 1);
  vfs_close(f);
  vfs_closedir(d);
  text = vfs_dump_handles(m);
  EXPECT_STREQ(text, "");
  os_free(text);
  vfs_umount(m);
}

TEST_F(VfsTest, TimesAreCompleted) {
  vfs_mount_t *m = vfs_mount(dir_.path().c_str(), nullptr);
  fstest::spill(dir_ / "f", "x");
  struct stat st;
  // Entry 0 is the access time and entry 1 the modification time; different values would reveal a
  // swap.
  os_timespec_t set[3] = {{1000000, 0}, {2000000, 5}, {0, 0}};
  ASSERT_EQ(vfs_utime(m, "f", set), 0);
  ASSERT_EQ(stat((dir_ / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_atime, 1000000);
  EXPECT_EQ(st.st_mtime, 2000000);
  os_timespec_t keep_atime[3] = {{0, 0}, {3000000, 0}, {0, 0}};
  vfs_handle_t *f = vfs_open(m, "f", OS_FILE_RDWR);
  ASSERT_EQ(vfs_futime(f, keep_atime), 0);
  ASSERT_EQ(stat((dir_ / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_atime, 1000000);  // seconds 0 keep the current time
  EXPECT_EQ(st.st_mtime, 3000000);
  // Null times mean the present, so the new time must lie between this clock reading and the one
  // taken after the call.
  time_t before = time(nullptr);
  ASSERT_EQ(vfs_futime(f, nullptr), 0);
  ASSERT_EQ(stat((dir_ / "f").c_str(), &st), 0);
  EXPECT_GE(st.st_mtime, before);
  EXPECT_LE(st.st_mtime, time(nullptr));
  vfs_close(f);
  vfs_umount(m);
}

TEST_F(VfsTest, Directories) {
  vfs_mount_t *m = vfs_mount(dir_.path().c_str(), nullptr);
  ASSERT_EQ(vfs_mkdir(m, "empty"), 0);
  ASSERT_EQ(vfs_mkdir(m, "full"), 0);
  fstest::spill(dir_ / "full/a", "1");
  fstest::spill(dir_ / "full/b", "2");
  // The answer has three values. A missing directory gives -1, which a plain truth test would take
  // for empty.
  EXPECT_EQ(vfs_dir_is_empty(m, "empty"), 1);
  EXPECT_EQ(vfs_dir_is_empty(m, "full"), 0);
  EXPECT_EQ(vfs_dir_is_empty(m, "missing"), -1);
  vfs_handle_t *d = vfs_opendir2(m, "full", "a");
  ASSERT_NE(d, nullptr);
  std::vector<std::string> names;
  while (os_dirent_t *e = vfs_readdir(d)) names.push_back(e->name);
  EXPECT_EQ(names, std::vector<std::string>{"a"});
  EXPECT_EQ(vfs_closedir(d), 0);
  d = vfs_opendir(m, "full");
  // Taken before the first read, so seeking back to it must repeat the whole listing in the same
  // order.
  int64_t start = vfs_telldir(d);
  std::vector<std::string> first, again;
  while (os_dirent_t *e = vfs_readdir(d)) first.push_back(e->name);
  EXPECT_EQ(vfs_seekdir(d, start), 0);
  while (os_dirent_t *e = vfs_readdir(d)) again.push_back(e->name);
  EXPECT_EQ(first, again);
  // Two empty listings would also be equal; this makes sure that at least "a" and "b" were seen.
  EXPECT_GE(first.size(), 2u);
  vfs_closedir(d);
  vfs_umount(m);
}
