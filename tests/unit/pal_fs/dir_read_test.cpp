// The directory reader: name filters and raw-entry counting, seeking, kinds
// of entries and links, types the file system does not report, mount
// points, sparse files, attribute listings, one-path entries and the
// removal of old files by pattern.
#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_file.h"
#include "pal_fs/fs_test_util.h"

using fstest::Dir;
using fstest::exists;
using fstest::spill;

// While set, every directory entry comes back without its type, as on file
// systems that do not store types.
static bool g_hide_types = false;

// Defined in the test program with C linkage, this function stands in for the C library's readdir.
// The directory reader's calls have to land here for the hidden-types test to mean anything, so
// the name, linkage and signature must stay as they are.
extern "C" struct dirent *readdir(DIR *dir) {
  using readdir_fn = struct dirent *(*)(DIR *);
  // RTLD_NEXT asks for the next definition after this one in the search order. Calling readdir by
  // name would recurse without end. The static local makes the lookup happen once.
  static readdir_fn real = reinterpret_cast<readdir_fn>(dlsym(RTLD_NEXT, "readdir"));
  struct dirent *e = real(dir);
  // A null result marks the end or an error and must pass through untouched. For a real entry just
  // the type field is overwritten, so the name and inode number still reach the caller.
  if (e && g_hide_types) e->d_type = DT_UNKNOWN;
  return e;
}

namespace {

struct Entry {
  uint32_t kind = 0;
  uint32_t mode = 0;
  uint64_t size = 0;
  std::string link;
  std::string xattr;
};

// Drains the reader from wherever it stands to its end and copies each entry into the map, so the
// result stays usable after the reader is closed. An entry without attributes has a null xattr,
// from which no std::string may be built, hence the empty text.
std::map<std::string, Entry> read_all(os_dir_t *d) {
  std::map<std::string, Entry> out;
  while (os_dirent_t *e = os_dir_read(d))
    out[e->name] = Entry{e->st.kind, e->st.mode, e->st.size, e->link, e->xattr ? e->xattr : ""};
  return out;
}

// Opens without a name filter, so "." and ".." are in the result too. A failed open is recorded as
// a failure and gives an empty map; a later got["x"] then yields an entry of zeros, which fails
// its check without crashing.
std::map<std::string, Entry> read_dir(const std::string &path, uint32_t flags) {
  os_dir_t *d = os_dir_open3(path.c_str(), nullptr, flags);
  EXPECT_NE(d, nullptr) << path;
  if (d == nullptr) return {};
  auto out = read_all(d);
  // A null from os_dir_read means either the end or an error, and errno tells which. It has to be
  // looked at before os_dir_close, which may change it.
  EXPECT_EQ(errno, 0) << "the end, not an error";
  os_dir_close(d);
  return out;
}

// A directory with a file, a sub-directory, links to both and a dangling link.
void fill(const Dir &d) {
  spill(d / "file", "12345");
  mkdir((d / "sub").c_str(), 0755);
  // This link's text is relative while the one to the sub-directory is absolute, so the tests of
  // link texts see both forms.
  symlink("file", (d / "to_file").c_str());
  symlink((d / "sub").c_str(), (d / "to_sub").c_str());
  symlink("nowhere", (d / "dangling").c_str());
}

TEST(DirRead, GlobFilterAndRawEntryIndex) {
  Dir d;
  for (const char *n : {"a.log", "b.txt", "c.log"}) spill(d / n, n);
  os_dir_t *r = os_dir_glob_open(d.path().c_str(), "*.log");
  ASSERT_NE(r, nullptr);
  auto got = read_all(r);
  std::set<std::string> names;
  for (auto &kv : got) names.insert(kv.first);
  EXPECT_EQ(names, (std::set<std::string>{"a.log", "c.log"}));
  // Three files plus "." and ".." make 5, although the filter let just two names through: the
  // index counts what was read from the directory, not what was returned.
  EXPECT_EQ(os_dir_tell(r), 5u) << "every raw entry counts, . and .. included";
  os_dir_close(r);

  // The bar separates alternative patterns. The second one matches nothing here, which must not
  // disturb the match of the first.
  r = os_dir_glob_open(d.path().c_str(), "b.*|*.none");
  ASSERT_NE(r, nullptr);
  got = read_all(r);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(got.count("b.txt"), 1u);
  os_dir_close(r);
}

TEST(DirRead, SeekBackAndForward) {
  Dir d;
  for (const char *n : {"one", "two", "three"}) spill(d / n, n);
  os_dir_t *r = os_dir_open(d.path().c_str());
  ASSERT_NE(r, nullptr);
  os_dirent_t *e = os_dir_read(r);
  ASSERT_NE(e, nullptr);
  // The name is copied because the entry belongs to the reader and the loop below reads on.
  std::string first = e->name;
  while (os_dir_read(r)) {
  }
  EXPECT_EQ(os_dir_tell(r), 5u);
  EXPECT_EQ(os_dir_seek(r, 0), 0);
  EXPECT_EQ(os_dir_tell(r), 0u);
  e = os_dir_read(r);
  ASSERT_NE(e, nullptr);
  // Rewinding an unchanged directory has to give the same first entry again; which of the five it
  // is depends on the file system, so no fixed name is expected.
  EXPECT_EQ(first, e->name);
  EXPECT_EQ(os_dir_seek(r, 3), 0);
  EXPECT_EQ(os_dir_tell(r), 3u);
  // Skipping 3 of the 5 raw entries leaves 2, and without a filter both are returned.
  EXPECT_EQ(read_all(r).size(), 2u);
  EXPECT_EQ(os_dir_seek(r, 99), 0) << "past the end: the index is the one asked for";
  EXPECT_EQ(os_dir_tell(r), 99u);
  EXPECT_EQ(os_dir_read(r), nullptr);
  os_dir_close(r);
}

TEST(DirRead, KindsAndLinkTexts) {
  Dir d;
  fill(d);
  // A name missing from the map would be added by the [] below with kind 0, so a lost entry shows
  // up as a failed kind check.
  auto got = read_dir(d.path(), OS_DIR_LINK_TEXT);
  EXPECT_EQ(got["file"].kind, 2u);
  EXPECT_EQ(got["file"].size, 5u);
  EXPECT_TRUE(S_ISREG(got["file"].mode));
  EXPECT_EQ(got["sub"].kind, 1u);
  EXPECT_EQ(got["."].kind, 1u);
  EXPECT_EQ(got[".."].kind, 1u);
  // The mask 0x1ff keeps the base kind and the link bit 0x100 and drops higher bits such as 0x400,
  // which is checked on its own below. A link to a file gives 0x102.
  EXPECT_EQ(got["to_file"].kind & 0x1ff, 2u | 0x100);
  EXPECT_TRUE(S_ISLNK(got["to_file"].mode)) << "the other fields are the link's own";
  EXPECT_EQ(got["to_file"].link, "file");
  EXPECT_EQ(got["to_file"].kind & 0x400, 0x400u) << "a link without blocks counts as sparse";
  // The base kind comes from the target: a link to a directory gives 1 | 0x100 = 0x101.
  EXPECT_EQ(got["to_sub"].kind & 0x1ff, 1u | 0x100);
  EXPECT_EQ(got["to_sub"].link, d / "sub");
  // With no target to look at, a dangling link is counted as a file.
  EXPECT_EQ(got["dangling"].kind & 0x1ff, 2u | 0x100);
  EXPECT_EQ(got["dangling"].link, "nowhere");

  got = read_dir(d.path(), OS_DIR_LINK_ABS);
  // The relative text "file" is joined to the directory being read, whether or not the result
  // exists, as the dangling link shows.
  EXPECT_EQ(got["to_file"].link, d / "file");
  EXPECT_EQ(got["dangling"].link, d / "nowhere");
  EXPECT_EQ(got["file"].link, "");

  got = read_dir(d.path(), 0);
  EXPECT_EQ(got["to_file"].link, "") << "no link text asked for";
}

TEST(DirRead, TypesTheFileSystemDoesNotReportComeFromLstat) {
  Dir d;
  fill(d);
  // The flag acts on every readdir call in the process, so it is set for this one read and cleared
  // before the checks.
  g_hide_types = true;
  auto got = read_dir(d.path(), OS_DIR_LINK_TEXT);
  g_hide_types = false;
  EXPECT_EQ(got["sub"].kind, 1u) << "a directory is never taken for a file";
  EXPECT_EQ(got["."].kind, 1u);
  EXPECT_EQ(got["file"].kind, 2u);
  EXPECT_EQ(got["to_sub"].kind & 0x1ff, 1u | 0x100);
  EXPECT_EQ(got["to_sub"].link, d / "sub");
  EXPECT_EQ(got["to_file"].kind & 0x1ff, 2u | 0x100);
}

TEST(DirRead, MountPointsAreMarked) {
  struct stat root, proc;
  // Two directories on different devices are on different file systems, so a device number that
  // changes between "/" and "/proc" proves a mount point.
  if (stat("/", &root) != 0 || stat("/proc", &proc) != 0 || root.st_dev == proc.st_dev)
    GTEST_SKIP() << "/proc is no mount point here";
  auto got = read_dir("/", OS_DIR_LINK_TEXT);
  ASSERT_EQ(got.count("proc"), 1u);
  // A mounted directory carries the same bit 0x100 as a link, giving 0x101; the link text "."
  // tells the two apart.
  EXPECT_EQ(got["proc"].kind, 1u | 0x100);
  EXPECT_EQ(got["proc"].link, ".");
}

TEST(DirRead, SparseFiles) {
  Dir d;
  int fd = open((d / "holes").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // Growing the file to 1 MiB without writing leaves a hole in place of data, which is what bit
  // 0x400 reports.
  ASSERT_EQ(ftruncate(fd, 1 << 20), 0);
  close(fd);
  spill(d / "full", std::string(8192, 'x'));
  auto got = read_dir(d.path(), 0);
  EXPECT_EQ(got["holes"].kind, 2u | 0x400);
  EXPECT_EQ(got["full"].kind & 0x400, 0u);
}

TEST(DirRead, AttributeListings) {
  Dir d;
  spill(d / "f", "x");
  if (setxattr((d / "f").c_str(), "user.color", "blue", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  auto got = read_dir(d.path(), OS_DIR_XATTR);
  // Each line holds the name without its "user." prefix, the letter X and the value's length,
  // split by tabs. The length is 4 because "blue" was stored without its closing NUL.
  EXPECT_EQ(got["f"].xattr, "color\tX\t4\n");
  EXPECT_EQ(got["."].xattr, "");
}

TEST(DirRead, OpenResolvesALinkedDirectory) {
  Dir d;
  fill(d);
  os_dir_t *r = os_dir_open((d / "to_sub").c_str());
  ASSERT_NE(r, nullptr);
  // The path kept by the reader is that of the directory itself, not the name of the link it was
  // opened by.
  EXPECT_EQ(std::string(os_dir_path(r)), d / "sub");
  os_dir_close(r);
  r = os_dir_open((d.path() + "//sub/").c_str());
  ASSERT_NE(r, nullptr);
  // The doubled separator is folded into one, but a trailing separator is kept.
  EXPECT_EQ(std::string(os_dir_path(r)), d / "sub/");
  os_dir_close(r);
  EXPECT_EQ(os_dir_open((d / "file").c_str()), nullptr);
  EXPECT_EQ(os_dir_open((d / "none").c_str()), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(DirRead, OnePathEntries) {
  Dir d;
  fill(d);
  os_dirent_t e;
  // The trailing separator is dropped before the last part is taken as the name; otherwise the
  // name would be empty.
  ASSERT_EQ(os_get_dirent((d / "sub/").c_str(), OS_DIR_LINK_TEXT, &e), 0);
  EXPECT_STREQ(e.name, "sub");
  EXPECT_EQ(e.st.kind, 1u);
  ASSERT_EQ(os_get_dirent((d / "to_file").c_str(), OS_DIR_LINK_TEXT, &e), 0);
  EXPECT_STREQ(e.name, "to_file");
  // Compared without a mask: the sparse bit 0x400, which the directory reader sets on such a link,
  // is absent here.
  EXPECT_EQ(e.st.kind, 2u | 0x100);
  EXPECT_STREQ(e.link, "file");
  ASSERT_EQ(os_get_dirent((d / "to_file").c_str(), OS_DIR_LINK_ABS, &e), 0);
  EXPECT_EQ(std::string(e.link), d / "file");
  EXPECT_EQ(os_get_dirent((d / "none").c_str(), 0, &e), -1);
}

TEST(DirRead, DeleteOldFilesByPattern) {
  Dir d;
  // The files are made out of name order so that the two orders can be told apart.
  for (const char *n : {"log-3", "log-1", "log-5", "log-2", "log-4", "other.txt"}) spill(d / n, n);
  EXPECT_EQ(os_dir_glob_del_old_file(d.path().c_str(), "log-*", 2), 0);
  // The two kept are the last by name. The last two created were log-2 and log-4, so order of
  // creation does not decide. The file outside the pattern is neither counted nor removed.
  EXPECT_EQ(d.names(), (std::set<std::string>{"log-4", "log-5", "other.txt"}));
  // Only two files match by now, fewer than the 5 to keep, so nothing is removed.
  EXPECT_EQ(os_dir_glob_del_old_file(d.path().c_str(), "log-*", 5), 0);
  EXPECT_EQ(d.names().size(), 3u);
  EXPECT_EQ(os_dir_glob_del_old_file((d / "none").c_str(), "*", 1), -1);
}

}  // namespace
