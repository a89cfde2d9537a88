// The copy engine's building blocks: the size rules of the descriptor copy
// (kernel and buffered paths alike), the table of copied files and the kinds
// of paths.
#include <sys/stat.h>

#include <string>

#include "applets/libbb/bb_copy.h"
#include "applets/libbb/bb_io.h"
#include "bb_fixture.h"
#include "libpal/os/posix/os_fd.h"
#include "libpal/os/posix/os_stat.h"
#include "tmpdir.h"

namespace {

std::string Slurp(const std::string &path) {
  std::string out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "(missing)";
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  fclose(f);
  return out;
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = (char)(i * 31 + i / 7);
  return s;
}

// Copies from offset `skip` of a file of `size` bytes with bb_copy_fd_core
// and `want`, onto a file that already holds "head"; the count and the result.
std::pair<int64_t, std::string> CopyPart(size_t size, int64_t skip, int64_t want) {
  TmpDir d;
  std::string src = d.Write("src", Pattern(size)), dst = d.Write("dst", "head");
  int64_t got = -2;
  RunApplet("t", {}, [&](int, char **) {
    int in = bb_xopen(src.c_str(), OS_O_RDONLY);
    int out = bb_xopen(dst.c_str(), OS_O_WRONLY);
    bb_xlseek(in, skip, SEEK_SET);
    bb_xlseek(out, 0, SEEK_END);
    got = bb_copy_fd_core(in, out, want);
    return 0;
  });
  return {got, Slurp(dst)};
}

TEST(BbCopy, SizeRulesFromTheCurrentOffsets) {
  struct Row {
    size_t size;
    int64_t skip, want, copied;
  } rows[] = {
      {10000, 0, 0, 10000},       // to the end
      {10000, 100, 0, 9900},      // from where the descriptor stands
      {10000, 100, 50, 50},       // at most the size, small buffer
      {300000, 7, 200000, 200000},  // at most the size, large buffer
      {100, 0, 5000, 100},        // the input ends first
      {0, 0, 0, 0},
  };
  for (const Row &r : rows) {
    auto [got, text] = CopyPart(r.size, r.skip, r.want);
    EXPECT_EQ(got, r.copied) << r.size << " " << r.skip << " " << r.want;
    EXPECT_EQ(text, "head" + Pattern(r.size).substr((size_t)r.skip, (size_t)r.copied)) << r.size;
  }
}

TEST(BbCopy, SizeZeroAndExactSize) {
  TmpDir d;
  std::string src = d.Write("src", "0123456789"), dst = d / "dst";
  FdCapture err(2);
  int64_t none = -2;
  int status = RunApplet("t", {}, [&](int, char **) {
    int in = bb_xopen(src.c_str(), OS_O_RDONLY);
    int out = bb_xopen(dst.c_str(), OS_O_WRONLY | OS_O_CREAT | OS_O_TRUNC);
    none = bb_copy_fd_size(in, out, 0);
    bb_copy_fd_exact_size(in, out, 4);
    bb_copy_fd_exact_size(in, out, 100);  // only 6 are left
    return 0;
  });
  EXPECT_EQ(none, 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err.Text(), "t: short read\n");
  EXPECT_EQ(Slurp(dst), "0123456789");
}

TEST(BbCopy, InodeTableKeepsNamesPerRun) {
  os_stat_t file{}, dir{}, other{};
  file.ino = dir.ino = 42;
  file.dev = dir.dev = other.dev = 7;
  other.ino = 42 + 311;  // the same bucket
  file.mode = S_IFREG | 0644;
  dir.mode = other.mode = S_IFDIR | 0755;
  RunApplet("t", {}, [&](int, char **) {
    bb_inode_reset();
    EXPECT_EQ(bb_inode_find(&file), nullptr);
    bb_inode_add(&file, "dst/a");
    bb_inode_add(&other, nullptr);
    EXPECT_STREQ(bb_inode_find(&file), "dst/a");
    EXPECT_STREQ(bb_inode_find(&other), "");
    EXPECT_EQ(bb_inode_find(&dir), nullptr);  // a directory is not the file
    bb_inode_reset();
    EXPECT_EQ(bb_inode_find(&file), nullptr);
    bb_inode_add(&file, "x");
    return 0;
  });
  // The next run finds the table empty although the last one left an entry.
  RunApplet("t", {}, [&](int, char **) {
    EXPECT_EQ(bb_inode_find(&file), nullptr);
    return 0;
  });
}

TEST(BbCopy, InodeTableFindsEveryEntryOfALargeRun) {
  RunApplet("t", {}, [&](int, char **) {
    bb_inode_reset();
    os_stat_t st{};
    st.mode = S_IFREG | 0644;
    st.dev = 3;
    for (uint64_t i = 0; i < 5000; i++) {
      st.ino = i * 311 + 5;  // all in one bucket of the first table
      bb_inode_add(&st, std::to_string(i).c_str());
    }
    for (uint64_t i = 0; i < 5000; i++) {
      st.ino = i * 311 + 5;
      const char *name = bb_inode_find(&st);
      EXPECT_TRUE(name && name == std::to_string(i)) << i;
    }
    st.ino = 6;
    EXPECT_EQ(bb_inode_find(&st), nullptr);
    return 0;
  });
}

TEST(BbCopy, PathKinds) {
  TmpDir d;
  std::string f = d.Write("f", "x");
  symlink("f", (d / "l").c_str());
  symlink("nowhere", (d / "dangling").c_str());
  EXPECT_EQ(bb_path_kind_stat(f.c_str()), 1);
  EXPECT_EQ(bb_path_kind_stat(d.path().c_str()), 3);
  EXPECT_EQ(bb_path_kind_stat((d / "none").c_str()), 0);
  EXPECT_EQ(bb_path_kind_stat((d / "dangling").c_str()), 0);
  EXPECT_EQ(bb_path_kind((d / "dangling").c_str(), os_lstat), 1);
  EXPECT_EQ(bb_path_kind_stat((d / "f/x").c_str()), -1);  // a file on the way: an error, not missing
}

}  // namespace
