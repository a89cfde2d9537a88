// Tests of textual path resolution ("." and "..", roots, drives, relative
// bases, the working directory) and of the system's realpath.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/capture.h"
#include "libpal/string/path.h"

namespace {

// Resolves paths as text and compares the results, then resolves one through the file system. The
// textual form joins a relative path to its base, or to the working directory when the base is
// null, and removes "." and ".." without asking whether the names exist. The disk form follows
// links and fails on a missing name, so its test builds a directory and a link first.
TEST(PathRealpathStr, Table) {
  struct {
    const char *path, *base, *want;
  } rows[] = {
      {"a/./b/../c", "/root", "/root/a/c"},
      {"../../x", "/", "/x"},
      {"../../x", "a", "../x"},
      {"/a/b/..", nullptr, "/a/"},
      {"/a//b/./c/", nullptr, "/a/b/c/"},
      {"/..", nullptr, "/"},
      {"/", nullptr, "/"},
      {"..", "a", "./"},  // an empty result
      {".", "", "/"},      // an empty base builds "/."
      {"../..", "x", "../"},
      {"b/../../..", "rel", "../"},
      {"../y/../../z", "rel", "../z"},
      {"C:\\dir\\..\\f", nullptr, "C:/f"},
      {"C:/../f", nullptr, "C:/f"},
      {"x", "C:\\base\\", "C:/base/x"},
      {"\\\\srv\\share\\..\\x", nullptr, "/srv/x"},
      {"file:///a/./b", nullptr, "/a/b"},
      {"a/b", "/base/", "/base/a/b"},
      {"/a/b/../../../c", nullptr, "/c"},
  };
  for (auto &r : rows) {
    char out[PL_MAX_PATH] = "stale";
    EXPECT_STREQ(path_realpath_str(r.path, r.base, out), r.want) << r.path << " base " << (r.base ? r.base : "(cwd)");
  }
}

TEST(PathRealpathStr, WorkingDirectoryBase) {
  char cwd[PL_MAX_PATH];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  char out[PL_MAX_PATH];
  ASSERT_NE(path_realpath_str("sub/./f", nullptr, out), nullptr);
  // A working directory of "/" already ends with the separator, so no second one is added.
  std::string want = std::string(cwd) + (strcmp(cwd, "/") == 0 ? "" : "/") + "sub/f";
  EXPECT_EQ(std::string(out), want);
}

TEST(PathRealpathStr, TooLong) {
  // The base has PL_MAX_PATH - 3 characters; a separator and "name" add 5, which makes PL_MAX_PATH
  // + 2, too many for the buffer. The stale text must be emptied too.
  std::string base(PL_MAX_PATH - 3, 'b');
  base[0] = '/';
  char out[PL_MAX_PATH] = "stale";
  FdCapture log;
  EXPECT_EQ(path_realpath_str("name", base.c_str(), out), nullptr);
  EXPECT_STREQ(out, "");
  std::string ok(PL_MAX_PATH - 1, 'c');
  ok[0] = '/';
  EXPECT_STREQ(path_realpath_str(ok.c_str(), nullptr, out), ok.c_str());  // fits exactly
}

TEST(PathRealpath, OnDisk) {
  char dir[] = "/tmp/qxpathXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string sub = std::string(dir) + "/real";
  std::string link = std::string(dir) + "/link";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  ASSERT_EQ(symlink(sub.c_str(), link.c_str()), 0);
  char out[PL_MAX_PATH];
  char want[PL_MAX_PATH];
  // The temporary directory may itself lie behind a link, so the wanted text comes from realpath
  // and not from sub.
  ASSERT_NE(realpath(sub.c_str(), want), nullptr);
  EXPECT_STREQ(path_realpath((link + "/../real/.").c_str(), out), want);
  EXPECT_EQ(path_realpath((std::string(dir) + "/missing").c_str(), out), nullptr);
  EXPECT_STREQ(out, "");
  // rmdir takes only an empty directory, so the link and the subdirectory go first.
  unlink(link.c_str());
  rmdir(sub.c_str());
  rmdir(dir);
}

}  // namespace
