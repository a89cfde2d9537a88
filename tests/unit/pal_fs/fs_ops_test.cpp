// The portable stat record and the operations on paths: stat of files,
// directories and links, times, directories with their parents, renames
// that do not replace, removal forms, links and owners, file-system names,
// mount points and volumes, and creation with attributes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "libpal/basic/verror.h"
#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_fs.h"
#include "libpal/os/posix/os_fs_attr.h"
#include "libpal/os/posix/os_link.h"
#include "libpal/os/posix/os_mount.h"
#include "libpal/os/posix/os_stat.h"
#include "pal_fs/fs_test_util.h"

using fstest::Dir;
using fstest::exists;
using fstest::slurp;
using fstest::spill;

namespace {

// Checks the portable record against the native one for the same path, where kind 1 is a
// directory, 2 a file and 0x100 marks a link. Links are looked at both ways: os_stat reports the
// target, os_lstat the link.
TEST(FsStat, FilesDirectoriesAndLinks) {
  Dir d;
  spill(d / "f", "abcdef");
  // The second name for the same file raises the link count to the 2 expected below.
  link((d / "f").c_str(), (d / "hard").c_str());
  mkdir((d / "sub").c_str(), 0750);
  symlink("f", (d / "lf").c_str());
  symlink("sub", (d / "ld").c_str());
  os_stat_t st;
  struct stat native;
  ASSERT_EQ(os_stat((d / "f").c_str(), &st), 0);
  ASSERT_EQ(stat((d / "f").c_str(), &native), 0);
  EXPECT_EQ(st.kind, 2u);
  EXPECT_EQ(st.size, 6u);
  EXPECT_EQ(st.nlink, 2u);
  EXPECT_EQ(st.ino, (uint64_t)native.st_ino);
  EXPECT_EQ(st.dev, (uint64_t)native.st_dev);
  EXPECT_EQ(st.mtime.sec, (int64_t)native.st_mtim.tv_sec);
  EXPECT_EQ(st.mtime.nsec, (uint32_t)native.st_mtim.tv_nsec);
  EXPECT_EQ(st.uid, (uint32_t)native.st_uid);
  ASSERT_EQ(os_stat((d / "sub").c_str(), &st), 0);
  EXPECT_EQ(st.kind, 1u);
  // The bits of 0750 do not overlap a usual umask such as 022, so they arrive unchanged.
  EXPECT_EQ(st.mode & 07777, 0750u);
  ASSERT_EQ(os_stat((d / "lf").c_str(), &st), 0);
  EXPECT_EQ(st.kind, 2u) << "followed";
  ASSERT_EQ(os_lstat((d / "lf").c_str(), &st), 0);
  EXPECT_EQ(st.kind, 2u | 0x100);
  EXPECT_EQ(st.size, 1u) << "the link's own size: its text";
  ASSERT_EQ(os_stat((d / "ld").c_str(), &st), 0);
  EXPECT_EQ(st.kind, 1u);
  ASSERT_EQ(os_lstat((d / "ld").c_str(), &st), 0);
  // The base kind stays 2 although the target is a directory, because os_lstat does not look at
  // the target. The directory reader does, and reports 1 | 0x100 for such a link.
  EXPECT_EQ(st.kind, 2u | 0x100);
  EXPECT_EQ(os_stat((d / "none").c_str(), &st), -1);
  EXPECT_EQ(errno, ENOENT);
  int fd = open((d / "f").c_str(), O_RDONLY);
  ASSERT_EQ(os_fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.size, 6u);
}

TEST(FsStat, NativeRoundTripAndModeFallbacks) {
  struct stat in = {};
  in.st_mode = S_IFREG | 0640;
  // Larger than the 32-bit limit of 4294967295, so a size narrowed on the way there or back would
  // show.
  in.st_size = 123456789012;
  in.st_mtim = {1700000000, 123456789};
  in.st_nlink = 3;
  in.st_blocks = 8;
  os_stat_t st;
  os_stat_from_native(&in, &st);
  struct stat out;
  os_stat_to_native(&st, &out);
  EXPECT_EQ(out.st_mode, in.st_mode);
  EXPECT_EQ(out.st_size, in.st_size);
  EXPECT_EQ(out.st_mtim.tv_nsec, in.st_mtim.tv_nsec);
  EXPECT_EQ(out.st_nlink, in.st_nlink);
  EXPECT_EQ(out.st_blocks, in.st_blocks);
  // With bit 0x800 the stored mode 0640 is passed over and the mode is built from the kind: type
  // bits 040000 plus 0775 for a directory, 0100000 plus 0775 for a file.
  st.kind = 1 | 0x800;
  os_stat_to_native(&st, &out);
  EXPECT_EQ(out.st_mode, 040775u);
  st.kind = 2 | 0x800;
  os_stat_to_native(&st, &out);
  EXPECT_EQ(out.st_mode, 0100775u);
}

TEST(FsStat, TimesOnRelativeNamesAndLinks) {
  Dir d;
  spill(d / "rel", "x");
  symlink("rel", (d / "link").c_str());
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The working directory belongs to the whole process, so it is put back as soon as the two
  // relative names have been used.
  ASSERT_EQ(chdir(d.path().c_str()), 0);
  // The order is access seconds and nanoseconds, then modification seconds and nanoseconds, as the
  // checks below confirm.
  os_utimes_t t = {1000, 5, 2000, 7};
  EXPECT_EQ(os_utime("rel", &t), 0);
  os_utimes_t zero = {0, 0, 0, 0};
  // This sets the times of the link itself. The file it points to keeps 2000, which is read back
  // after this call.
  EXPECT_EQ(os_lutime("link", &zero), 0) << "zero is a time like any other";
  ASSERT_EQ(chdir(cwd), 0);
  struct stat st;
  ASSERT_EQ(stat((d / "rel").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000);
  EXPECT_EQ(st.st_atim.tv_nsec, 5);
  EXPECT_EQ(st.st_mtim.tv_sec, 2000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 7);
  ASSERT_EQ(lstat((d / "link").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 0);
  // Done after the time checks, since changing the size also changes the modification time.
  EXPECT_EQ(os_truncate((d / "rel").c_str(), 3), 0);
  // Growing from 1 to 3 bytes fills up with zeros. The length is given to the string because it
  // would otherwise end at the first of them.
  EXPECT_EQ(slurp(d / "rel"), std::string("x\0\0", 3));
  EXPECT_EQ(os_utime((d / "none").c_str(), &t), -1);
}

TEST(FsDirOps, MakeDirectories) {
  Dir d;
  mkdir((d / "one").c_str(), 0755);
  // "one" exists and the other two do not: existing parts are passed over and the missing ones
  // made in turn.
  EXPECT_EQ(os_mkdirs((d / "one/two/three").c_str()), 0);
  EXPECT_EQ(os_is_dir((d / "one/two/three").c_str()), 1);
  spill(d / "file", "x");
  // A plain file in the middle of the path cannot hold directories, so the whole call fails.
  EXPECT_EQ(os_mkdirs((d / "file/two/three").c_str()), -1);
  // An existing directory counts as success, whatever mode is asked for.
  EXPECT_EQ(os_mkdir2((d / "one").c_str(), 0700), 0);
  errno = 0;
  EXPECT_EQ(os_mkdir2((d / "file").c_str(), 0700), -1);
  // A file in the way is reported as EACCES, where the plain system call would give EEXIST;
  // callers have to test for this value.
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(os_mkdir((d / "m").c_str()), 0);
  // With an empty umask the mode given is the mode the directory gets, so the check below sees the
  // argument alone.
  mode_t old = umask(0);
  EXPECT_EQ(os_mkdir2((d / "m700").c_str(), 0700), 0);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat((d / "m700").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Makes everything up to the last separator. The leaf is left to the caller, who typically
  // creates a file there.
  EXPECT_EQ(os_mkdirs_parent((d / "p/q/leaf").c_str()), 0);
  EXPECT_EQ(os_is_dir((d / "p/q").c_str()), 1);
  EXPECT_FALSE(exists(d / "p/q/leaf"));
  // A bare name has no parent part, and this is treated as a failure rather than as nothing to do.
  EXPECT_EQ(os_mkdirs_parent("no_separator"), -1);
  EXPECT_EQ(os_is_dir((d / "file").c_str()), 0);
  // Three results are told apart: 1 for a directory, 0 for something else and -1 when the path
  // cannot be examined. A bare truth test would take -1 for yes.
  EXPECT_EQ(os_is_dir((d / "none").c_str()), -1);
}

TEST(FsDirOps, RenameRemoveAndCanonicalPaths) {
  Dir d;
  spill(d / "x", "x");
  spill(d / "y", "y");
  errno = 0;
  // The last argument 0 forbids replacing, so an existing target fails the call and both files
  // keep their contents.
  EXPECT_EQ(os_rename2((d / "x").c_str(), (d / "y").c_str(), 0), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(slurp(d / "x"), "x");
  EXPECT_EQ(slurp(d / "y"), "y");
  EXPECT_EQ(os_rename2((d / "x").c_str(), (d / "z").c_str(), 0), 0);
  // The form without that argument does replace: "y" now holds what began as "x".
  EXPECT_EQ(os_rename((d / "z").c_str(), (d / "y").c_str()), 0);
  EXPECT_EQ(slurp(d / "y"), "x");
  mkdir((d / "e").c_str(), 0755);
  EXPECT_EQ(os_remove((d / "e").c_str()), 0) << "an empty directory";
  EXPECT_EQ(os_remove2((d / "y").c_str(), 1), 0);
  EXPECT_EQ(os_unlink((d / "y").c_str()), -1);
  mkdir((d / "r").c_str(), 0755);
  EXPECT_EQ(os_rmdir2((d / "r").c_str(), 0), 0);
  EXPECT_EQ(os_rmdir((d / "r").c_str()), -1);

  mkdir((d / "real").c_str(), 0755);
  symlink("real", (d / "alias").c_str());
  char buf[4096];
  // Each part is resolved in turn: alias leads to real, ".." goes back to the directory, and alias
  // leads to real again. Dropping "alias/.." as text would not show that links are followed.
  EXPECT_EQ(std::string(os_realpath((d / "alias/../alias").c_str(), buf)), d / "real");
  // Failure is an empty string, not a null pointer, so the result can be compared as text but has
  // to be tested for emptiness.
  EXPECT_STREQ(os_realpath((d / "none").c_str(), buf), "");
  char small[4];
  // Four bytes cannot hold the path; the result is empty rather than cut short.
  EXPECT_STREQ(os_realpath_s(d.path().c_str(), small, sizeof small), "");

  int old = os_umask(077);
  // Each call returns the mask it replaces, so this one restores the old mask and confirms that
  // 077 was in force.
  EXPECT_EQ(os_umask(old), 077);
  EXPECT_EQ(os_set_file_attr(d.path().c_str(), 0x20), 0);
}

TEST(FsDirOps, RemovalOfAttributeStreamNames) {
  Dir d;
  std::string f = d / "f";
  spill(f, "x");
  // Not every file system stores user attributes, so the removal of one is tested only where this
  // succeeds.
  bool have_xattr = setxattr(f.c_str(), "user.tag", "v", 1, 0) == 0;
  // Builds the form these calls expect: items that each end in a NUL, with an empty item closing
  // the list. The NUL is added as a one-character string because appending "" would add nothing.
  auto list = [](std::initializer_list<std::string> items) {
    std::string s;
    for (auto &i : items) s += i + std::string(1, '\0');
    return s;  // the data() ends with the list's closing empty item
  };
  if (have_xattr) {
    // The list names the file, the kind X and the attribute without its "user." prefix. The
    // attribute goes and the file stays.
    std::string l = list({f, "X", "tag"});
    EXPECT_EQ(os_remove_xattr_path(l.c_str()), 0);
    EXPECT_EQ(getxattr(f.c_str(), "user.tag", nullptr, 0), -1);
    EXPECT_TRUE(exists(f));
  }
  // X is the one kind tested that is supported; the others must fail with a definite error and not
  // fall back to removing the file.
  for (const char *kind : {"S", "A", "Q"}) {
    std::string l = list({f, kind, "tag"});
    errno = 0;
    EXPECT_EQ(os_remove_xattr_path(l.c_str()), -1) << kind;
    EXPECT_EQ(errno, verr_2_posix(VERR_NOT_SUPPORTED)) << kind;
  }
  errno = 0;
  EXPECT_EQ(os_remove_xattr_path(""), -1);
  EXPECT_EQ(errno, verr_2_posix(VERR_INVALID_PARAMETER));
  // A list with the path alone names the file itself, so here the file is removed.
  std::string l = list({f});
  EXPECT_EQ(os_remove3(l.c_str(), 0), 0);
  EXPECT_FALSE(exists(f));
  spill(f, "x");
  // The same removal from a plain string, passed with 1; unlike the list it has no closing empty
  // item.
  EXPECT_EQ(os_remove3(f.c_str(), 1), 0);
  EXPECT_FALSE(exists(f));
}

TEST(FsLinks, LinksSpecialFilesModesOwners) {
  Dir d;
  spill(d / "f", "x");
  // The first argument is the text stored in the link. It is resolved from the link's own
  // directory, so the bare "f" reaches the file beside it.
  EXPECT_EQ(os_symlink("f", (d / "s").c_str()), 0);
  EXPECT_EQ(os_symlink("f", (d / "s").c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(os_link((d / "f").c_str(), (d / "h").c_str()), 0);
  EXPECT_EQ(os_mkfifo((d / "fifo").c_str(), 0600), 0);
  // A FIFO is the kind of node chosen because an ordinary user may create one, while device nodes
  // need privilege.
  EXPECT_EQ(os_mknod((d / "node").c_str(), S_IFIFO | 0600, 0), 0);
  struct stat st;
  ASSERT_EQ(stat((d / "node").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(os_chmod((d / "f").c_str(), 0604), 0);
  ASSERT_EQ(stat((d / "f").c_str(), &st), 0);
  // Unlike creation, a change of mode is not filtered by the umask, so 0604 arrives whole.
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  errno = 0;
  EXPECT_EQ(os_lchmod((d / "s").c_str(), 0600), -1) << "this system cannot change a link's mode";
  EXPECT_EQ(errno, EOPNOTSUPP);
  // The same call works on a path that is not a link.
  EXPECT_EQ(os_lchmod((d / "f").c_str(), 0600), 0);
  // Giving a file to another user needs root, so the owner checks are left out for other users.
  if (geteuid() == 0) {
    EXPECT_EQ(os_lchown((d / "s").c_str(), 65534, 65534), 0);
    ASSERT_EQ(lstat((d / "s").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    ASSERT_EQ(stat((d / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "the target keeps its owner";
    // The following form reaches through the link, so this time the file changes owner.
    EXPECT_EQ(os_chown((d / "s").c_str(), 65534, 65534), 0);
    ASSERT_EQ(stat((d / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
  }
}

TEST(FsMount, TypeNames) {
  // Rows transcribed from the table of file-system type names.
  struct {
    uint64_t magic;
    const char *name;
  } rows[] = {{0xef53, "EXT4"},          {0x2f, "QNX4"},        {0x9fa0, "PROC"},     {0x1021994, "TMPFS"},
              {0x2011bab0, "exfat"},     {0x5346544e, "ntfs"},  {0x9123683e, "BTRFS"}, {0x73727279, "BTRFS"},
              {0x65735546, "VMHGFS-FUSE"}, {0xf995e849, "HPFS"}, {0x137f, "MINIX"},    {0x138f, "MINIX"},
              {1, "UNKOWN"},             {0, "UNKOWN"},         {0xffffffff, "UNKOWN"}};
  // The text is compared exactly, letter case included. Different numbers can share a name, as two
  // do for BTRFS, and a number without a name of its own, such as 0 or 0xffffffff, gives the
  // fallback text.
  for (auto &r : rows) EXPECT_STREQ(os_fs_type(r.magic), r.name) << std::hex << r.magic;
}

TEST(FsMount, MountPointsVolumesAndExistingAncestors) {
  char mp[4096];
  // The path lies below the mount point, so the answer is found by going up from it to the nearest
  // one.
  ASSERT_EQ(os_get_mount_point("/proc/self/fd", mp, sizeof mp), 0);
  EXPECT_STREQ(mp, "/proc");
  ASSERT_EQ(os_get_mount_point("/", mp, sizeof mp), 0);
  EXPECT_STREQ(mp, "/");
  // A missing path is an error here, whereas os_get_vol_info below climbs to an ancestor that
  // exists.
  EXPECT_EQ(os_get_mount_point("/no/such/path", mp, sizeof mp), -1);

  Dir d;
  os_vol_info_t vi;
  // None of the three last parts exists, so the figures are those of the volume holding the test
  // directory. Space can thus be asked about before a target is made.
  ASSERT_EQ(os_get_vol_info((d / "not/yet/there").c_str(), &vi), 0);
  EXPECT_EQ(vi.name_max, 255u);
  EXPECT_GT(vi.total, 0u);
  // The free total may include blocks reserved for root, so it can exceed what an ordinary user
  // may take.
  EXPECT_GE(vi.free, vi.avail);
  EXPECT_STRNE(vi.fs_type, "");
  ASSERT_EQ(os_get_vol_info("/proc", &vi), 0);
  EXPECT_STREQ(vi.fs_type, "PROC");
  os_statvfs_t sv;
  ASSERT_EQ(os_statvfs(d.path().c_str(), &sv), 0);
  EXPECT_GT(sv.bsize, 0u);
  EXPECT_EQ(os_statvfs((d / "none").c_str(), &sv), -1);

  spill(d / "file", "x");
  // Each path is shortened until something exists: x/y/z loses three parts and gives the
  // directory. A path that exists is returned as it is, less a trailing separator. When nothing is
  // left, an absolute path ends at "/" and a relative one at ".".
  struct {
    std::string in, out;
  } rows[] = {
      {d / "x/y/z", d.path()},       {d / "file", d / "file"},  {d.path() + "/", d.path()},
      {"/no_such_dir_qx/a/b", "/"}, {"no_such_rel_qx/a", "."}, {d.path() + "//x//", d.path()},
  };
  char out[4096];
  for (auto &r : rows) {
    ASSERT_EQ(os_path_exist_parent(r.in.c_str(), out), 0) << r.in;
    EXPECT_EQ(std::string(out), r.out) << r.in;
  }
}

TEST(FsAttr, CreateWithAttributes) {
  Dir d;
  // Zero-filled, so fields not set here, such as the link text, start empty. The one record is
  // reused and changed step by step, so each case inherits what the earlier ones set.
  os_file_attr_t a = {};
  a.kind = 1;
  a.mode = 0710;
  a.uid = geteuid();
  a.gid = getegid();
  a.atime = 1111;
  a.mtime = 2222;
  // The parent "a" does not exist and is made on the way.
  ASSERT_EQ(os_create_file_or_dir((d / "a/b").c_str(), &a), 0);
  struct stat st;
  ASSERT_EQ(stat((d / "a/b").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0710u);
  EXPECT_EQ(st.st_mtim.tv_sec, 2222);

  a.kind = 2;
  a.mode = 0600;
  spill(d / "file", "old contents");
  ASSERT_EQ(os_create_file_or_dir((d / "file").c_str(), &a), 0);
  ASSERT_EQ(stat((d / "file").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0) << "created or emptied";
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_atim.tv_sec, 1111);

  a.kind = 2 | 0x800;
  // Bit 0x800 selects mode2 over mode. The old 0600 is still in mode, so the 0640 found below can
  // come from mode2 alone.
  a.mode2 = 0640;
  // With both ids 0 the new file stays with the user running the test, as the owner check below
  // shows.
  a.uid = a.gid = 0;
  ASSERT_EQ(os_create_file_or_dir((d / "file2").c_str(), &a), 0);
  ASSERT_EQ(stat((d / "file2").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the second mode";
  EXPECT_EQ(st.st_uid, getuid());

  a.kind = 2 | 0x100;
  a.link = "file";
  ASSERT_EQ(os_create_file_or_dir((d / "file2").c_str(), &a), 0) << "what was there is replaced";
  // The record must be that of the link, so lstat is used: the times were set on the link and not
  // on the file it names.
  ASSERT_EQ(lstat((d / "file2").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(st.st_mtim.tv_sec, 2222);
  // Adding bit 0x200 to the link bits asks for a junction, which is refused before anything is
  // reported as made.
  a.kind = 2 | 0x100 | 0x200;
  errno = 0;
  EXPECT_EQ(os_create_file_or_dir((d / "junction").c_str(), &a), -1);
  EXPECT_EQ(errno, verr_2_posix(VERR_NOT_SUPPORTED));

  std::string l = d / "file";
  // The length 8 is needed because the text contains NULs: one, X, one, four letters, one. The
  // string's own terminator then supplies the empty item that closes the list.
  l += std::string("\0X\0mark\0", 8);
  if (os_create_file_or_dir_xattr(l.c_str(), &a) == 0) {
    // Asking with no buffer returns the value's length, so 0 means the attribute exists and is
    // empty; a missing one would give -1.
    EXPECT_EQ(getxattr((d / "file").c_str(), "user.mark", nullptr, 0), 0);
  }
  std::string s = d / "file";
  s += std::string("\0S\0mark\0", 8);
  EXPECT_EQ(os_create_file_or_dir_xattr(s.c_str(), &a), -1);
  EXPECT_EQ(errno, verr_2_posix(VERR_NOT_SUPPORTED));
}

}  // namespace
