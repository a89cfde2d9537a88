// The file driver: its mount root, timeouts, every command of its channel,
// and paths kept inside the root against ".." and symbolic links.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_fd.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_mount.h"
#include "libpal/os/posix/os_stat.h"
#include "libvfs/drv_file_int.h"
#include "libvfs/vfs_test_util.h"

using vfstest::VfsTest;

namespace {

// drv_mnt is an untyped pointer that each driver fills with its own handle, so this cast is valid
// only for a mount served by the file driver.
fs_mnt_t *drv_mount(vfs_mount_t *m) { return static_cast<fs_mnt_t *>(m->drv_mnt); }

}  // namespace

TEST_F(VfsTest, FileMountRootAndTimeouts) {
  // The root is stored with one trailing slash, doubled separators merged and a backslash turned
  // into a slash. Timeouts are given in seconds in the URL and kept in milliseconds, so
  // read_timeout=2 becomes 2000; without a query the values are 15000 and 8000.
  struct Row {
    std::string url, root;
    int rto, wto;
  } rows[] = {
      {dir_.path(), dir_.path() + "/", 15000, 8000},
      {dir_.path() + "//sub\\", dir_.path() + "/sub/", 15000, 8000},
      {"file://" + dir_.path() + "?read_timeout=2&write_timeout=3", dir_.path() + "/", 2000, 3000},
  };
  for (const Row &r : rows) {
    vfs_mount_t *m = vfs_mount(r.url.c_str(), nullptr);
    ASSERT_NE(m, nullptr) << r.url;
    EXPECT_EQ(std::string(drv_mount(m)->root), r.root) << r.url;
    EXPECT_EQ(drv_mount(m)->read_timeout_ms, r.rto);
    EXPECT_EQ(drv_mount(m)->write_timeout_ms, r.wto);
    vfs_umount(m);
  }
  // A mount with a root opens names under it.
  fstest::spill(dir_ / "a.txt", "under the root");
  vfs_mount_t *m = vfs_mount(dir_.path().c_str(), nullptr);
  vfs_handle_t *f = vfs_open(m, "a.txt", OS_FILE_RDONLY);
  ASSERT_NE(f, nullptr);
  char buf[64] = {0};
  // The count covers the 14 bytes of text alone; the zeroed buffer supplies the terminator that
  // the string comparison needs.
  EXPECT_EQ(vfs_read(f, buf, sizeof buf), 14);
  EXPECT_STREQ(buf, "under the root");
  vfs_close(f);
  // A leading separator still means the mount's root.
  EXPECT_NE((f = vfs_open(m, "/a.txt", OS_FILE_RDONLY)), nullptr);
  vfs_close(f);
  vfs_umount(m);
  verror_t err{};
  // A failed mount returns no object to hold an error record, so the caller passes its own.
  EXPECT_EQ(vfs_mount("?read_timeout=1", &err), nullptr);  // a URL without a path
  EXPECT_EQ(err.code, VERR_INVALID_PARAMETER);
}

TEST_F(VfsTest, FileDriverPathCommands) {
  vfs_mount_t *m = vfs_mount(dir_.path().c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(vfs_set_mnt_dir(m, "/"), 0);
  os_stat_t st;
  // Creating, naming and removing.
  EXPECT_EQ(vfs_create_file(m, "c"), 0);
  EXPECT_TRUE(fstest::exists(dir_ / "c"));
  EXPECT_EQ(vfs_mkdir(m, "d1"), 0);
  EXPECT_EQ(vfs_mkdir2(m, "d2", 0700), 0);
  EXPECT_EQ(vfs_stat(m, "d2", &st), 0);
  // Mode 0700 has no group or other bits, so a usual umask such as 022 cannot change the result.
  EXPECT_EQ(st.mode & 0777, 0700u);
  EXPECT_EQ(st.kind & OS_STAT_KIND_DIR, (uint32_t)OS_STAT_KIND_DIR);
  EXPECT_EQ(vfs_mkfifo(m, "fifo", 0600), 0);
  EXPECT_EQ(vfs_lstat(m, "fifo", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.mode));
  // A FIFO is the node type that mknod() lets an ordinary user create; a device node would need
  // privileges.
  EXPECT_EQ(vfs_mknod(m, "node", S_IFIFO | 0600, 0), 0);
  EXPECT_EQ(vfs_link(m, "c", "c2"), 0);
  EXPECT_EQ(vfs_stat(m, "c2", &st), 0);
  // The hard link makes c and c2 two names of one file, hence the count of 2.
  EXPECT_EQ(st.nlink, 2u);
  EXPECT_EQ(vfs_symlink(m, "c", "lnk"), 0);
  char buf[64] = {0};
  // The result is the length of the link's text, 1 for "c", and the zeroed buffer again provides
  // the terminator.
  EXPECT_EQ(vfs_readlink(m, "lnk", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "c");
  EXPECT_EQ(vfs_rename2(m, "c2", "c3", 0), 0);
  EXPECT_EQ(vfs_remove(m, "c3"), 0);
  fstest::spill(dir_ / "c4", "4");
  // The last argument permits replacing an existing target. With 0 the call fails because c
  // exists; with 1 c takes over the content "4" of c4.
  EXPECT_EQ(vfs_rename2(m, "c4", "c", 0), -1);  // no overwrite
  EXPECT_EQ(vfs_rename2(m, "c4", "c", 1), 0);
  EXPECT_EQ(fstest::slurp(dir_ / "c"), "4");
  EXPECT_EQ(vfs_rmdir(m, "d1"), 0);
  EXPECT_EQ(vfs_remove(m, "node"), 0);
  EXPECT_EQ(vfs_rmdir2(m, "d2", 0), 0);
  EXPECT_EQ(vfs_remove2(m, "fifo", 0), 0);
  // Only the replaced c and the link to it remain, which shows that the removals above reached the
  // disk and that c4 lost its old name.
  EXPECT_EQ(dir_.names(), (std::set<std::string>{"c", "lnk"}));
  // Status, modes, owners, times, sizes.
  fstest::spill(dir_ / "f", "0123456789");
  EXPECT_EQ(vfs_access(m, "f", R_OK), 0);
  EXPECT_EQ(vfs_access(m, "nope", F_OK), -1);
  // The errno of the failed call is kept in the mount's record, so it can be asked for afterwards.
  EXPECT_EQ(vfs_get_errno(m), ENOENT);
  EXPECT_EQ(vfs_truncate(m, "f", 4), 0);
  EXPECT_EQ(fstest::slurp(dir_ / "f"), "0123");
  EXPECT_EQ(vfs_chmod(m, "f", 0640), 0);
  EXPECT_EQ(vfs_stat(m, "f", &st), 0);
  EXPECT_EQ(st.mode & 0777, 0640u);
  EXPECT_EQ(vfs_lchmod(m, "lnk", 0600), -1);  // this system changes no link modes
  // Giving the file to its present owner is allowed without privileges, so the call can succeed
  // for any user running the test.
  EXPECT_EQ(vfs_chown(m, "f", getuid(), getgid()), 0);
  EXPECT_EQ(vfs_lchown(m, "lnk", getuid(), getgid()), 0);
  // The second element is the modification time, which is read back below as 2222222.
  os_timespec_t t[3] = {{1111111, 0}, {2222222, 0}, {1, 0}};
  EXPECT_EQ(vfs_lutime(m, "f", t), 0);
  EXPECT_EQ(vfs_stat(m, "f", &st), 0);
  EXPECT_EQ(st.mtime.sec, 2222222);
  uint32_t kind = 0;
  // d2 was removed earlier in this test, so there is nothing whose type could be told.
  EXPECT_EQ(vfs_get_ftype(m, "d2", &kind), -1);
  EXPECT_EQ(vfs_get_ftype(m, "f", &kind), 0);
  EXPECT_EQ(kind & OS_STAT_KIND_DIR, 0u);
  os_dirent_t ent;
  EXPECT_EQ(vfs_get_dirent(m, "f", 0, &ent), 0);
  // Four bytes are left from the truncation above.
  EXPECT_EQ(ent.st.size, 4u);
  // Extended attributes in the user name space.
  if (vfs_setxattr(m, "f", "k", "val", 3, 0) == 0) {
    // These checks run only if the attribute could be set, since not every file system stores user
    // attributes.
    char v[16] = {0};
    EXPECT_EQ(vfs_getxattr(m, "f", "k", v, sizeof v), 3);
    EXPECT_STREQ(v, "val");
    char list[64];
    EXPECT_GT(vfs_listxattr(m, "f", list, sizeof list), 0);
    EXPECT_EQ(vfs_removexattr(m, "f", "k"), 0);
    EXPECT_EQ(vfs_getxattr(m, "f", "k", v, sizeof v), -1);
  }
  // Volume facts and queries.
  os_statvfs_t sv;
  EXPECT_EQ(vfs_statvfs(m, "f", &sv), 0);
  EXPECT_GT(sv.bsize, 0u);
  os_vol_info_t vi;
  EXPECT_EQ(vfs_get_vol_info(m, "", &vi), 0);
  EXPECT_GT(vi.total, 0u);
  EXPECT_EQ(vfs_statfs(m, &vi), 0);
  // Starting at 7 shows that the command really writes its 0.
  int q = 7;
  EXPECT_EQ(vfs_query(m, &q), 0);
  EXPECT_EQ(q, 0);
  EXPECT_EQ(vfs_query_u32(m), 0);  // written 0, the command itself fails
  EXPECT_EQ(vfs_query_u64(m), 0u);
  EXPECT_EQ(vfs_path_cmd50(m, "f", 1), 0);
  // umask() can only be read by setting it. This call saves the old mask, the driver then changes
  // the process's mask to 077, and the last call both returns that 077 and puts the old mask back.
  int old = umask(022);
  EXPECT_EQ(vfs_umask(m, 077), 0);
  EXPECT_EQ(umask(old), 077);
  // Working directories: the process's and a mount's own.
  char cwd[4096], before[4096];
  // The starting directory is saved because vfs_chdir() below moves the whole process; without the
  // chdir() back, later tests would run inside this test's temporary directory.
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  EXPECT_EQ(vfs_getcwd(m, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, before);
  ASSERT_EQ(vfs_mkdir(m, "w"), 0);
  EXPECT_EQ(vfs_chdir(m, "w"), 0);
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  char real[4096];
  // getcwd() reports a path free of links, so the expected path is resolved too in case the
  // temporary directory is reached through one.
  EXPECT_STREQ(cwd, realpath((dir_ / "w").c_str(), real));
  ASSERT_EQ(chdir(before), 0);
  char cur[4096] = "/";
  // The buffer is both input and output: "/" joined with "tmp" becomes "/tmp".
  EXPECT_EQ(vfs_chdir_mt(m, cur, "tmp", 0), 0);
  EXPECT_STREQ(cur, "/tmp");
  char out[4096];
  // Worked out on the path alone: ".." drops b from "/a/b" and c is appended. The test creates
  // none of these directories.
  EXPECT_EQ(vfs_chdir_resolve(m, "/a/b", "../c", out, sizeof out), 0);
  EXPECT_STREQ(out, "/a/c");
  // Any other command.
  EXPECT_EQ(m->drv->ioctl(m->drv_mnt, 9, out, 4), -1);
  EXPECT_EQ(vfs_get_verrno(m), VERR_INVALID_PARAMETER);
  EXPECT_STREQ(m->err.text, "");
  vfs_umount(m);
}

TEST_F(VfsTest, FileDriverFileCommands) {
  vfs_mount_t *m = vfs_mount(dir_.path().c_str(), nullptr);
  fstest::spill(dir_ / "f", "x");
  vfs_handle_t *f = vfs_open(m, "f", OS_FILE_RDWR);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vfs_fchmod(f, 0604), 0);
  struct stat st;
  ASSERT_EQ(stat((dir_ / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_EQ(vfs_fchown(f, getuid(), getgid()), 0);
  EXPECT_EQ(vfs_flock(f, 2), 0);
  EXPECT_EQ(vfs_funlock(f, 0, 1), 0);
  EXPECT_EQ(vfs_fioctl(f, 104, nullptr, 0), -1);
  EXPECT_EQ(vfs_get_verrno(f), VERR_INVALID_PARAMETER);
  EXPECT_EQ(vfs_fsetopt(f, 1, 2), -1);  // the local file knows no such option
  EXPECT_EQ(vfs_get_errno(f), EPERM);
  // The mark takes effect at close, so the file must still be there for the handle until then.
  EXPECT_EQ(vfs_fset_auto_del(f, 1), 0);
  EXPECT_EQ(vfs_close(f), 0);
  EXPECT_FALSE(fstest::exists(dir_ / "f"));  // removed when closed
  vfs_umount(m);
  // A failing command leaves its message in the mount's error record.
  fstest::spill(dir_ / "g", "x");
  // The other user has to be able to pass through the directory, or opening g would fail before
  // the chmod is tried.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  // The body reports through its return value, with a different number for each step that can go
  // wrong, so a failure shows as 2 to 5 instead of 0. The refusal comes from changing the mode of
  // a file the user does not own.
  int rc = fstest::as_nobody([&] {
    libvfs_init();
    vfs_mount_t *mm = vfs_mount(dir_.path().c_str(), nullptr);
    vfs_handle_t *g = vfs_open(mm, "g", OS_FILE_RDONLY);
    if (g == nullptr) return 2;
    if (vfs_fchmod(g, 0777) != -1) return 3;
    // The message is read through the file handle and the errno below through the mount; both lead
    // to the same failure.
    if (strcmp(vfs_strerror(g), strerror(EPERM)) != 0) return 4;
    return vfs_get_errno(mm) == EPERM ? 0 : 5;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(VfsTest, FileDriverOpenForms) {
  vfs_mount_t *m = vfs_mount(dir_.path().c_str(), nullptr);
  // Access word "write", disposition "create always".
  vfs_handle_t *w = vfs_wopen(m, "w1", 0x40000000u, 0, nullptr, 2, 0, nullptr);
  ASSERT_NE(w, nullptr);
  // The two words become one set of flags: write only, create if absent, and empty the file if
  // present.
  EXPECT_EQ(w->flags, (uint32_t)(OS_FILE_WRONLY | OS_FILE_CREATE | OS_FILE_TRUNC));
  EXPECT_EQ(vfs_write(w, "abc", 3), 3);
  EXPECT_EQ(vfs_close(w), 0);
  vfs_handle_t *r = vfs_open2(m, "w1", OS_O_RDONLY, 0);
  ASSERT_NE(r, nullptr);
  // Just the low three bits are compared, so other flags may be set as well.
  EXPECT_EQ(r->flags & 7u, (uint32_t)OS_FILE_RDONLY);
  char buf[8] = {0};
  EXPECT_EQ(vfs_read(r, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(vfs_close(r), 0);
  // Both alternative ways to open a file apply the same root check as vfs_open().
  EXPECT_EQ(vfs_open2(m, "../w1", OS_O_RDONLY, 0), nullptr);
  EXPECT_EQ(vfs_wopen(m, "../w1", 0x80000000u, 0, nullptr, 3, 0, nullptr), nullptr);
  // Cleared first, so that the ENOENT below can only stem from this open.
  errno = 0;
  EXPECT_EQ(vfs_open(m, "missing", OS_FILE_RDONLY), nullptr);
  EXPECT_EQ(errno, ENOENT);  // callers can say why
  EXPECT_EQ(vfs_get_errno(m), ENOENT);
  vfs_umount(m);
}

TEST_F(VfsTest, PathsStayInsideTheRoot) {
  // The mount covers root alone; secret and outside lie beside it. out_dir, out_file and dangling
  // lead out of the root, while in_dir and sub/up_in use links that end inside it.
  ASSERT_EQ(mkdir((dir_ / "root").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir_ / "root/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir_ / "outside").c_str(), 0755), 0);
  fstest::spill(dir_ / "secret", "secret");
  fstest::spill(dir_ / "root/in", "inside");
  ASSERT_EQ(symlink("../outside", (dir_ / "root/out_dir").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "secret").c_str(), (dir_ / "root/out_file").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "outside/new").c_str(), (dir_ / "root/dangling").c_str()), 0);
  ASSERT_EQ(symlink("sub", (dir_ / "root/in_dir").c_str()), 0);
  // A link's text counts from the directory holding the link, so "../in" in root/sub means root/in
  // and stays inside.
  ASSERT_EQ(symlink("../in", (dir_ / "root/sub/up_in").c_str()), 0);
  vfs_mount_t *m = vfs_mount((dir_ / "root").c_str(), nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(vfs_set_mnt_dir(m, "/"), 0);
  // Closes what it opened and reports only success, so the mount's error code can still be checked
  // after a refusal.
  auto opens = [&](const char *p, uint32_t fl = OS_FILE_RDONLY) {
    vfs_handle_t *f = vfs_open(m, p, fl);
    if (f) vfs_close(f);
    return f != nullptr;
  };
  // The paths leave by plain "..", by more steps up than down, or through a link. In the last one
  // in_dir stands for root/sub, so the first ".." gives root and the second leaves it.
  const char *refused[] = {"../secret", "sub/../../secret", "./../secret", "..", "out_file",
                           "out_dir/x",  "in_dir/../../secret"};
  for (const char *p : refused) {
    EXPECT_FALSE(opens(p)) << p;
    EXPECT_EQ(vfs_get_verrno(m), VERR_ACCESS_DENIED) << p;
  }
  // The link's target does not exist yet, so a check that looks only at existing files would let
  // the create make outside/new.
  EXPECT_FALSE(opens("dangling", OS_FILE_WRONLY | OS_FILE_CREATE));
  EXPECT_FALSE(fstest::exists(dir_ / "outside/new"));
  EXPECT_EQ(vfs_mkdir(m, "out_dir/made"), -1);
  EXPECT_EQ(vfs_create_file(m, "out_dir/made"), -1);
  EXPECT_EQ(vfs_create_file(m, "../made"), -1);
  // Both names of a rename are checked: "in" is fine by itself, but the target is outside.
  EXPECT_EQ(vfs_rename2(m, "in", "../moved", 1), -1);
  EXPECT_EQ(vfs_symlink(m, "x", "out_dir/l"), -1);
  EXPECT_EQ(vfs_chdir(m, "out_dir"), -1);
  // chmod follows links, so without the refusal it would change the mode of secret.
  EXPECT_EQ(vfs_chmod(m, "out_file", 0777), -1);
  os_stat_t st;
  EXPECT_EQ(vfs_stat(m, "out_file", &st), -1);
  os_dirent_t ent;
  EXPECT_EQ(vfs_get_dirent(m, "../secret", 0, &ent), -1);
  EXPECT_EQ(vfs_opendir(m, "out_dir"), nullptr);
  // An empty outside directory and two unchanged files show that the refused calls also did
  // nothing, beyond returning an error.
  EXPECT_EQ(dir_.names("outside"), std::set<std::string>{});
  EXPECT_EQ(fstest::slurp(dir_ / "secret"), "secret");
  EXPECT_EQ(fstest::slurp(dir_ / "root/in"), "inside");

  // Inside the root everything works, links that stay inside included; a
  // link itself (not followed) may be examined and removed.
  const char *allowed[] = {"in", "/in", "sub/../in", "in_dir/up_in", "./sub/../in"};
  for (const char *p : allowed) EXPECT_TRUE(opens(p)) << p;
  EXPECT_EQ(vfs_lstat(m, "out_file", &st), 0);
  char buf[4096] = {0};
  EXPECT_GT(vfs_readlink(m, "out_file", buf, sizeof buf), 0);
  // The link goes, its target stays.
  EXPECT_EQ(vfs_remove(m, "out_file"), 0);
  EXPECT_TRUE(fstest::exists(dir_ / "secret"));
  EXPECT_TRUE(opens("new", OS_FILE_WRONLY | OS_FILE_CREATE));
  EXPECT_TRUE(fstest::exists(dir_ / "root/new"));
  vfs_umount(m);
}
