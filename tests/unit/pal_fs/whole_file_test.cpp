// Whole-file helpers: round trips, replacing writes that never leave a cut
// file, failed writes reported as failures, copies (onto itself refused),
// file tests, creating, touching, space checks and the byte-order mark.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_fs.h"
#include "libpal/os/posix/os_fs_replace.h"
#include "libpal/os/posix/os_stat.h"
#include "pal_fs/fs_test_util.h"

using fstest::Dir;
using fstest::exists;
using fstest::slurp;
using fstest::spill;

namespace {

// Takes over a buffer returned by the read functions: copies n bytes, then releases it with
// os_free. A null buffer gives an empty string whatever n says, so a failed read shows as a
// mismatch.
std::string take(char *p, size_t n) {
  std::string s(p ? p : "", p ? n : 0);
  os_free(p);
  return s;
}

// Makes n bytes of repeatable test data, zeros included, so that a function stopping at a NUL is
// caught.
std::string binary_block(size_t n) {
  std::string s(n, 0);
  // The product alone repeats every 256 bytes. Adding i >> 9 shifts the pattern by one every 512
  // bytes: byte 0 is 0 but byte 512 is 1, so a block that is dropped or written twice changes the
  // data.
  for (size_t i = 0; i < n; i++) s[i] = (char)(i * 131 + (i >> 9));
  return s;
}

TEST(WholeFile, EmptyFileGivesNullOrOneNulByte) {
  Dir d;
  spill(d / "empty", "");
  // Starts at a value no read here returns, so the 0 below shows that the call set it.
  size_t n = 99;
  EXPECT_EQ(os_file_read_all((d / "empty").c_str(), &n, 0), nullptr);
  EXPECT_EQ(n, 0u);
  // With the last argument 1 a NUL is appended and counted, so an empty file gives a buffer of
  // length 0 + 1 that the caller has to release.
  char *p = os_file_read_all((d / "empty").c_str(), &n, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(p[0], 0);
  os_free(p);
  EXPECT_EQ(os_file_read_all((d / "missing").c_str(), &n, 1), nullptr);
}

TEST(WholeFile, BinaryRoundTrips) {
  Dir d;
  // The sizes lie just below, at and just above 4096 bytes and at and past 1 MiB, where errors at
  // block edges would show.
  for (size_t size : {1ul, 4095ul, 4096ul, 4097ul, 1ul << 20, (1ul << 20) + 17}) {
    std::string data = binary_block(size);
    std::string path = d / ("f" + std::to_string(size));
    ASSERT_EQ(os_file_write_buf(path.c_str(), data.data(), data.size()), 0);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not up to a megabyte of
    // bytes.
    EXPECT_TRUE(slurp(path) == data) << size;
    size_t n = 0;
    char *bin = os_file_read_bin(path.c_str(), &n);
    EXPECT_TRUE(take(bin, n) == data) << size;
    char *with_nul = os_file_read_all(path.c_str(), &n, 1);
    ASSERT_NE(with_nul, nullptr);
    EXPECT_EQ(n, size + 1);
    EXPECT_EQ(with_nul[size], 0);
    os_free(with_nul);
  }
}

TEST(WholeFile, TextRoundTripsAndMakesParents) {
  Dir d;
  // None of the three directories exists; the write has to make them.
  std::string path = d / "a/b/c/text.txt";
  ASSERT_EQ(os_file_write_str(path.c_str(), "line one\nline two\n"), 0);
  char *s = os_file_read_str(path.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "line one\nline two\n");
  os_free(s);
  // A new file gets 0666 less the umask.
  mode_t old = umask(022);
  ASSERT_EQ(os_file_write_str((d / "new").c_str(), "x"), 0);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat((d / "new").c_str(), &st), 0);
  // 0666 without the bits of 022 is 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(WholeFile, ReadTextDropsBytesAfterANulInEachBlock) {
  Dir d;
  std::string block1(4096, 'a');
  // In the first block of 4096 bytes the NUL at index 10 hides the 4085 bytes after it. The second
  // block is taken whole, so the result is 10 + 100 = 110 characters and not just 10.
  block1[10] = 0;
  std::string data = block1 + std::string(100, 'b');
  spill(d / "t", data);
  char *t = os_file_read_text((d / "t").c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t), std::string(10, 'a') + std::string(100, 'b'));
  os_free(t);
}

TEST(WholeFile, ReplacingKeepsModeLinksAndLeavesNoTemporaryName) {
  Dir d;
  std::string path = d / "conf";
  spill(path, "old");
  chmod(path.c_str(), 0640);
  ASSERT_EQ(symlink("conf", (d / "link").c_str()), 0);
  // Written by the link's name, but it is the file behind the link that has to be replaced.
  // Renaming a new file over the given name would turn the link into a file.
  ASSERT_EQ(os_file_write_str((d / "link").c_str(), "new contents"), 0);
  EXPECT_EQ(slurp(path), "new contents");
  struct stat st;
  ASSERT_EQ(lstat((d / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The full listing also shows that the temporary name used for the replacement is gone.
  EXPECT_EQ(d.names(), (std::set<std::string>{"conf", "link"}));
}

TEST(WholeFile, FailedWritesAreFailuresAndKeepTheGoodFile) {
  Dir d;
  std::string path = d / "good";
  std::string good = "the good contents";
  spill(path, good);
  std::string big = binary_block(1 << 20);
  // The file-size limit makes the write fail in the middle.
  EXPECT_EQ(fstest::with_fsize_limit(4096, [&] {
              // Runs in a child so that the lowered limit does not stay with the test program. 1
              // MiB against a limit of 4096 bytes fails after part of the data is out. Exit code 0
              // means the write reported failure; a setup failure gives 100 and a crash -1.
              return os_file_write_buf(path.c_str(), big.data(), big.size()) == -1 ? 0 : 1;
            }),
            0);
  EXPECT_EQ(slurp(path), good);
  EXPECT_EQ(d.names(), (std::set<std::string>{"good"})) << "no temporary file is left";
  // A device that is always full: written in place, and the failure is seen.
  EXPECT_EQ(os_file_write_str("/dev/full", "x"), -1);
  EXPECT_EQ(errno, ENOSPC);
  // A file the caller may not write stays as it was.
  chmod(path.c_str(), 0444);
  // Anyone may now make and rename files here, so the directory would permit a replacement. The
  // write has to be refused because of the file's own mode 0444.
  chmod(d.path().c_str(), 0777);
  // Root passes mode checks, so the write is tried as user 65534. Changing to that user needs root
  // itself; without it the child returns 100 and the check fails.
  EXPECT_EQ(fstest::as_nobody([&] { return os_file_write_str(path.c_str(), "other") == -1 ? 0 : 1; }), 0);
  EXPECT_EQ(slurp(path), good);
  // A directory in the way is refused.
  mkdir((d / "dir").c_str(), 0755);
  EXPECT_EQ(os_file_write_str((d / "dir").c_str(), "x"), -1);
}

TEST(WholeFile, AFileInADirectoryClosedToNewNamesIsWrittenInPlace) {
  Dir d;
  std::string path = d / "open";
  spill(path, "before");
  chmod(path.c_str(), 0666);
  chmod(d.path().c_str(), 0755);  // no temporary name can be made here
  // The user may write the file but not add a name beside it, so the contents are changed in the
  // existing file.
  EXPECT_EQ(fstest::as_nobody([&] { return os_file_write_str(path.c_str(), "after") == 0 ? 0 : 1; }), 0);
  EXPECT_EQ(slurp(path), "after");
  // A new file needs a new name in the directory, so here there is nothing to fall back on.
  EXPECT_EQ(fstest::as_nobody([&] { return os_file_write_str((d / "new").c_str(), "x") == -1 ? 0 : 1; }), 0);
  EXPECT_FALSE(exists(d / "new"));
}

// The options of a replacing write: what a file that must never be cut (a
// configuration) asks for.
TEST(WholeFile, ReplaceOptions) {
  Dir d;
  const unsigned strict = OS_REPLACE_KEEP_ATTR | OS_REPLACE_TEMP_ONLY | OS_REPLACE_SYNC | OS_REPLACE_PRIVATE;
  // A new file is the owner's only; an existing one keeps its mode.
  ASSERT_EQ(os_file_write_opt((d / "new").c_str(), "n", 1, strict), 0);
  struct stat st;
  ASSERT_EQ(stat((d / "new").c_str(), &st), 0);
  // The private option gives 0600 without regard to the umask.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  spill(d / "old", "o");
  chmod((d / "old").c_str(), 0644);
  ASSERT_EQ(os_file_write_opt((d / "old").c_str(), "p", 1, strict), 0);
  ASSERT_EQ(stat((d / "old").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(slurp(d / "old"), "p");
  // Without KEEP_ATTR the new file has the mode of a new file.
  const mode_t mask = umask(0);
  // The umask can only be read by setting another, so the value just learned goes straight back.
  umask(mask);
  ASSERT_EQ(os_file_write_opt((d / "old").c_str(), "q", 1, 0), 0);
  ASSERT_EQ(stat((d / "old").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~(unsigned)mask);
  // Temporary only: a directory closed to new names fails the write and the
  // file stays whole; no missing parent is made.
  spill(d / "open", "before");
  chmod((d / "open").c_str(), 0666);
  chmod(d.path().c_str(), 0755);
  EXPECT_EQ(fstest::as_nobody([&] {
              // The same situation in which os_file_write_str writes in place; the temporary-only
              // option turns that into a failure.
              return os_file_write_opt((d / "open").c_str(), "after", 5, strict) == -1 ? 0 : 1;
            }),
            0);
  EXPECT_EQ(slurp(d / "open"), "before");
  EXPECT_EQ(os_file_write_opt((d / "no/such").c_str(), "x", 1, strict), -1);
  EXPECT_FALSE(exists(d / "no"));
  EXPECT_EQ((d.names()), (std::set<std::string>{"new", "old", "open"}));
  // The staged form: nothing replaces the file until the commit.
  {
    os_replace_t out;
    ASSERT_TRUE(out.open((d / "old").c_str(), strict));
    // The block ends without a commit, so the destructor throws the staged bytes away together
    // with their temporary file.
    ASSERT_TRUE(out.write("abandoned", 9));
  }
  // "q" comes from the last write that was completed, the one without options.
  EXPECT_EQ(slurp(d / "old"), "q");
  EXPECT_EQ((d.names()), (std::set<std::string>{"new", "old", "open"}));
}

TEST(WholeFile, WritingTheNullDeviceWritesInPlace) {
  struct stat before, after;
  ASSERT_EQ(stat("/dev/null", &before), 0);
  EXPECT_EQ(os_file_write_str("/dev/null", "discarded"), 0);
  ASSERT_EQ(stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  // The same inode shows that the device was opened and written. Replacing it by rename would have
  // left a regular file in its place.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(WholeFile, CopyForms) {
  Dir d;
  mkdir((d / "a").c_str(), 0755);
  mkdir((d / "dir").c_str(), 0755);
  std::string data = binary_block(300000);
  spill(d / "a/x.txt", data);
  // The trailing separator marks the target as a directory, and the source's last part, x.txt,
  // becomes the name inside it.
  EXPECT_EQ(os_file_copy((d / "a/x.txt").c_str(), (d / "dir/").c_str()), 0);
  EXPECT_TRUE(slurp(d / "dir/x.txt") == data);
  EXPECT_EQ(os_file_copy((d / "a/x.txt").c_str(), (d / "dir").c_str()), -1)
      << "only a trailing separator selects the directory form";
  // Missing parents of the target are made, as for a whole-file write.
  EXPECT_EQ(os_file_copy((d / "a/x.txt").c_str(), (d / "new/deep/y").c_str()), 0);
  EXPECT_TRUE(slurp(d / "new/deep/y") == data);
  EXPECT_EQ(os_file_copy((d / "missing").c_str(), (d / "z").c_str()), -1);
  // A source that cannot be opened must not leave an empty target behind.
  EXPECT_FALSE(exists(d / "z"));
  // A source that yields no bytes still gives a file, an empty one.
  EXPECT_EQ(os_file_copy("/dev/null", (d / "empty").c_str()), 0);
  EXPECT_EQ(slurp(d / "empty"), "");
}

TEST(WholeFile, CopyOntoItselfNeverEmptiesTheFile) {
  Dir d;
  std::string path = d / "f";
  spill(path, "precious");
  link(path.c_str(), (d / "hard").c_str());
  symlink("f", (d / "soft").c_str());
  // Four ways to reach one file: the same path, a hard link, a symbolic link and a path with "./".
  // Most differ as text, so comparing names would miss them, and opening the target for writing
  // could empty the source before it is read.
  for (const char *to : {"f", "hard", "soft", "./f"}) {
    errno = 0;
    EXPECT_EQ(os_file_copy(path.c_str(), (d / to).c_str()), -1) << to;
    EXPECT_EQ(slurp(path), "precious") << to;
  }
}

TEST(WholeFile, FailedCopyKeepsTheOldDestination) {
  Dir d;
  std::string src = d / "src", dst = d / "dst";
  spill(src, binary_block(1 << 20));
  spill(dst, "old destination");
  // The source is 1 MiB and the limit 65536 bytes, so the copy breaks off partway, with the old
  // target still in place.
  EXPECT_EQ(fstest::with_fsize_limit(65536, [&] { return os_file_copy(src.c_str(), dst.c_str()) == -1 ? 0 : 1; }),
            0);
  EXPECT_EQ(slurp(dst), "old destination");
  EXPECT_EQ(d.names(), (std::set<std::string>{"src", "dst"}));
  // A source that cannot be read to its end is a failure too.
  EXPECT_EQ(os_file_copy(d.path().c_str(), dst.c_str()), -1);
  EXPECT_EQ(slurp(dst), "old destination");
}

TEST(WholeFile, TestsCreateTouchRemove) {
  Dir d;
  std::string f = d / "f";
  spill(f, "keep");
  EXPECT_EQ(os_is_file(f.c_str()), 1);
  EXPECT_EQ(os_is_file(d.path().c_str()), 0);
  // As with os_is_dir, a missing path gives -1 and not 0, so the result must be compared with 1.
  EXPECT_EQ(os_is_file((d / "none").c_str()), -1);
  EXPECT_EQ(os_create_file(f.c_str()), 0);
  EXPECT_EQ(slurp(f), "keep") << "an existing file stays untouched";
  errno = 0;
  EXPECT_EQ(os_create_file(d.path().c_str()), -1);
  // A directory in the way gives the same error as a file in the way of os_mkdir2.
  EXPECT_EQ(errno, EACCES);
  // Creates the parents p and q along with the empty file.
  EXPECT_EQ(os_create_file((d / "p/q/new").c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat((d / "p/q/new").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);

  // Moves the times far into the past, so that a touch doing nothing could not pass the check
  // against the clock.
  struct timespec old[2] = {{1000, 0}, {2000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), old, 0), 0);
  // Read before the touch, so the new time may equal it or be later, even when the second changes
  // in between.
  time_t before = time(nullptr);
  EXPECT_EQ(os_file_touch(f.c_str()), 0);
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_GE(st.st_mtim.tv_sec, before);
  EXPECT_EQ(st.st_mtim.tv_nsec, 0) << "whole seconds";
  EXPECT_EQ(os_file_touch((d / "none").c_str()), -1);
  EXPECT_FALSE(exists(d / "none")) << "touch does not create";

  EXPECT_EQ(os_remove_path(f.c_str()), 0);
  EXPECT_FALSE(exists(f));
  // The same call removes the file and then its directory, which has to be empty by that time.
  EXPECT_EQ(os_remove_path((d / "p/q/new").c_str()), 0);
  EXPECT_EQ(os_remove_path((d / "p/q").c_str()), 0);
  EXPECT_FALSE(exists(d / "p/q"));
  EXPECT_EQ(os_remove_path((d / "none").c_str()), -1);
}

TEST(WholeFile, SpaceChecks) {
  Dir d;
  std::string f = d / "space";
  spill(f, "abc");
  // The check makes the file larger for a moment to see whether the space is there, so its old
  // length has to be restored afterwards.
  EXPECT_EQ(os_file_save_space_check(f.c_str(), 1 << 20), 0);
  EXPECT_EQ(slurp(f), "abc") << "the file is cut back to its old size";
  // The parent directory does not exist and is not made for a mere check.
  EXPECT_EQ(os_file_save_space_check((d / "none/x").c_str(), 10), -1);

  char msg[4096] = "";
  EXPECT_EQ(os_file_space_check(f.c_str(), 4096, msg), 0);
  // More than any disk holds: 2^62 bytes is "4.0E".
  EXPECT_EQ(os_file_space_check(f.c_str(), INT64_C(1) << 62, msg), 1);
  std::string m = msg;
  // A backward search that starts at position 0 can match only there, so this tests the beginning
  // of the message. It names the directory, not the file.
  EXPECT_EQ(m.rfind(d.path() + " free=[", 0), 0u) << m;
  // The amount of free space differs between machines, so just the fixed text after it is
  // compared. 2^62 is 4 times 2^60, hence "4.0E".
  EXPECT_NE(m.find("]  need=[4.0E] not enough space"), std::string::npos) << m;
}

TEST(WholeFile, ByteOrderMark) {
  Dir d;
  std::string f = d / "bom";
  FILE *fp = fopen(f.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  os_file_write_bom(fp);
  fputs("text", fp);
  fclose(fp);
  EXPECT_EQ(slurp(f), "\xef\xbb\xbftext");
  fp = fopen(f.c_str(), "rb");
  os_file_skip_bom(fp);
  // The mark is three bytes long, so reading goes on at offset 3, at the "t" of "text".
  EXPECT_EQ(ftell(fp), 3);
  fclose(fp);
  spill(f, "\xef\xbb" "x");
  fp = fopen(f.c_str(), "rb");
  os_file_skip_bom(fp);
  // Two of the three bytes match and the third does not. The position goes back to the start, so
  // that no byte of ordinary text is lost.
  EXPECT_EQ(ftell(fp), 0);
  fclose(fp);
}

TEST(WholeFile, PathWrappers) {
  Dir d;
  std::string a = d / "a", b = d / "b";
  spill(a, "1");
  EXPECT_EQ(pl_access(a.c_str(), F_OK), 0);
  EXPECT_EQ(pl_access(b.c_str(), F_OK), -1);
  EXPECT_EQ(pl_link(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(pl_symlink("a", (d / "s").c_str()), 0);
  spill(d / "c", "2");
  EXPECT_EQ(pl_rename((d / "c").c_str(), a.c_str()), 0) << "replacing";
  EXPECT_EQ(slurp(a), "2");
  EXPECT_EQ(pl_unlink(b.c_str()), 0);
  EXPECT_EQ(pl_mkdir((d / "m").c_str(), 0700), 0);
  // Differs from the plain system call, which would fail with EEXIST.
  EXPECT_EQ(pl_mkdir((d / "m").c_str(), 0700), 0) << "an existing directory is fine";
  EXPECT_EQ(pl_rmdir((d / "m").c_str()), 0);
  EXPECT_EQ(pl_remove((d / "s").c_str()), 0);
  os_stat_t st;
  EXPECT_EQ(pl_stat(a.c_str(), &st), -1);
  EXPECT_EQ(pl_lstat(a.c_str(), &st), -1);
  char buf[8];
  // Four characters and the NUL fit into 8 bytes. The second path has ten characters, and the
  // result is then empty, since a shortened path could name another file.
  EXPECT_STREQ(os_path_copy("/a/b", buf, sizeof buf), "/a/b");
  EXPECT_STREQ(os_path_copy("/a/b/c/d/e", buf, sizeof buf), "") << "a path that does not fit is not cut";
}

}  // namespace
