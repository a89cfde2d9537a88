// Tests of path normal forms and parts: separators, "file://", DOS drives,
// device names, name, directory, extension and the path tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/capture.h"
#include "libpal/string/path.h"

namespace {

// Drives the path functions over tables of literals and compares the text they return. Row pairs
// an input with its wanted result and serves the tables of several tests below. Functions that
// edit in place get a writable copy of each input, since a literal must not be written to, while
// the copying forms take the literal itself and are held to the same result. Cases without enough
// room expect a null return and also check what is left in the buffer.
struct Row {
  const char *in, *want;
};

TEST(PathFix, Table) {
  const Row rows[] = {
      {"file:///a//b", "/a/b"},
      {"///", "/"},
      {"/", "/"},
      {"", ""},
      {"a\\b\\\\c", "a/b/c"},
      {"a//b/", "a/b/"},  // a trailing separator stays
      {"./a/../b", "./a/../b"},  // no resolution here
      {"file://rel/x", "rel/x"},
      {"file:\\\\\\c\\d", "/c/d"},  // backslashes are separators before the prefix is seen
      {"FILE:///x", "FILE:/x"},    // the prefix is lower case
      {"x/file:///y", "x/file:/y"},
      {"C:\\dir\\", "C:/dir/"},
  };
  for (auto &r : rows) {
    // strcpy has no bound, so a row longer than 63 characters needs larger buffers here and below.
    char buf[64];
    strcpy(buf, r.in);
    EXPECT_STREQ(path_fix(buf), r.want) << r.in;
    char out[64];
    EXPECT_STREQ(path_fix_copy(r.in, out, sizeof out), r.want) << r.in;
  }
  EXPECT_EQ(path_fix(nullptr), nullptr);
  char small[4];
  FdCapture log;
  // "/abcd" takes 6 bytes with its terminator and only 4 are offered. The copy form then returns
  // null and leaves an empty string, not a cut path.
  EXPECT_EQ(path_fix_copy("/abcd", small, sizeof small), nullptr);
  EXPECT_STREQ(small, "");
}

// A single letter or digit before a colon, at the start or after one leading separator, becomes
// "/X_": "C:\dir\" gives "/C_/dir". Two characters before the colon, as in "ab:c", are left alone.
// Unlike path_fix, trailing separators go, except for the root.
TEST(PathFixDos, Table) {
  const Row rows[] = {
      {"C:\\dir\\", "/C_/dir"}, {"/d:/x", "/d_/x"},   {"C:", "/C_"},       {"c:x", "/c_x"},
      {"/", "/"},               {"///", "/"},         {"a//b//", "a/b"},   {"\\\\srv\\s", "/srv/s"},
      {"", ""},                 {"/dir/", "/dir"},    {"/1:/x", "/1_/x"},  {"ab:c", "ab:c"},
      {"/ab:c", "/ab:c"},       {"z:\\", "/z_"},
  };
  for (auto &r : rows) {
    // The result can be longer than the input ("C:" grows to "/C_") and the call takes no size, so
    // the buffer has to be PL_MAX_PATH bytes.
    char buf[PL_MAX_PATH];
    strcpy(buf, r.in);
    EXPECT_STREQ(path_fix_dos(buf), r.want) << r.in;
    char out[64];
    EXPECT_STREQ(path_fix_dos_copy(r.in, out, sizeof out), r.want) << r.in;
  }
  char out[4];
  FdCapture log;
  EXPECT_EQ(path_fix_dos_copy("C:x", out, sizeof out), nullptr);  // "/C_x" needs 5 bytes
  EXPECT_STREQ(out, "");
  std::string full(PL_MAX_PATH - 1, 'x');
  // Makes the text start with "x:", whose drive form is one character longer, while text and
  // terminator already fill the whole array.
  full[1] = ':';
  char big[PL_MAX_PATH];
  memcpy(big, full.c_str(), PL_MAX_PATH);
  EXPECT_EQ(path_fix_dos(big), nullptr);  // no room for the drive form; left as it was
  EXPECT_EQ(std::string(big), full);
}

// Only the drive is rewritten here; the backslash after it stays. A lone "D" has no colon and is
// no drive.
TEST(PathFixDos, DriveFix) {
  char buf[PL_MAX_PATH] = "D:\\data";
  EXPECT_STREQ(path_dos_drive_fix(buf), "/D_\\data");
  char one[PL_MAX_PATH] = "D";
  EXPECT_STREQ(path_dos_drive_fix(one), "D");
}

// Runs of either separator, mixed or not, shrink to one. The plain form writes "/", the _chr form
// the character it is given, and the wide form a backslash. A trailing separator is kept.
TEST(PathSeparators, DuplicatesAndCounts) {
  char a[] = "a\\\\b//c\\";
  EXPECT_STREQ(path_del_dup_sep(a), "a/b/c/");
  char b[] = "a//b\\\\c/";
  EXPECT_STREQ(path_del_dup_sep_chr(b, '\\'), "a\\b\\c\\");
  wchar_t w[] = L"a//b\\\\\\c/";
  EXPECT_EQ(std::wstring(path_wdel_dup_sep(w)), L"a\\b\\c\\");
  EXPECT_EQ(path_count_sep("/a\\b/c"), 3);
  EXPECT_EQ(path_count_sep("abc"), 0);
  EXPECT_EQ(path_count_sep(""), 0);
}

TEST(PathSeparators, WindowsDevices) {
  // The whole string has to be the prefix, in either kind of separator. In the refused list, a
  // prefix without its closing separator fails, and so does one with text after it.
  for (const char *d : {"\\\\.\\", "\\\\?\\", "\\\\\\", "\\\\", "\\", "//./", "/", "//", "/\\?/"})
    EXPECT_EQ(path_is_win_device(d), 1) << d;
  for (const char *d : {"", "\\\\.", "\\\\a\\", "\\\\\\\\", "a", "\\\\.\\x"}) EXPECT_EQ(path_is_win_device(d), 0) << d;
}

// path_del_name drops the separator along with the name ("/a/b.txt" gives "/a"), while
// path_get_dir keeps it ("/a/"). Without a separator the first leaves "b.txt" whole and the second
// gives an empty string. A dot in a directory, as in "/a.b/c", starts no extension.
TEST(PathParts, NameDirExt) {
  struct {
    const char *in, *name, *del_name, *dir, *del_ext;
  } rows[] = {
      {"/a/b.txt", "b.txt", "/a", "/a/", "/a/b"},
      {"b.txt", "b.txt", "b.txt", "", "b"},
      {"C:\\x\\y.log", "y.log", "C:\\x", "C:\\x\\", "C:\\x\\y"},
      {"/a.b/c", "c", "/a.b", "/a.b/", "/a.b/c"},
      {"/a/c.tar.gz", "c.tar.gz", "/a", "/a/", "/a/c.tar"},
      {"/", "", "", "/", "/"},
      {"", "", "", "", ""},
      {"dir/", "", "dir", "dir/", "dir/"},
  };
  for (auto &r : rows) {
    EXPECT_STREQ(path_get_name(r.in), r.name) << r.in;
    char buf[64];
    strcpy(buf, r.in);
    EXPECT_STREQ(path_del_name(buf), r.del_name) << r.in;
    // The call before has shortened buf, so each in-place function starts from a new copy.
    strcpy(buf, r.in);
    EXPECT_STREQ(path_get_dir(buf), r.dir) << r.in;
    EXPECT_STREQ(path_get_dir_s(r.in), r.dir) << r.in;
    strcpy(buf, r.in);
    EXPECT_STREQ(path_del_ext(buf), r.del_ext) << r.in;
  }
}

TEST(PathParts, TrailingAndLeadingSeparators) {
  // One slash at most is removed, so "/a//" keeps one, and the root stays. A trailing backslash is
  // not removed, although path_ends_with_sep counts it as a separator.
  const Row rows[] = {{"/a/", "/a"}, {"/a//", "/a/"}, {"/", "/"}, {"a", "a"}, {"", ""}, {"a\\", "a\\"}};
  for (auto &r : rows) {
    char buf[16];
    strcpy(buf, r.in);
    EXPECT_STREQ(path_del_sep_tail(buf), r.want) << r.in;
  }
  EXPECT_EQ(path_ends_with_sep("a/"), 1);
  EXPECT_EQ(path_ends_with_sep("a\\"), 1);
  EXPECT_EQ(path_ends_with_sep("a"), 0);
  EXPECT_EQ(path_ends_with_sep(""), 0);
  EXPECT_EQ(path_starts_with_sep("\\a"), 1);
  EXPECT_EQ(path_starts_with_sep("/"), 1);
  EXPECT_EQ(path_starts_with_sep(""), 0);
  EXPECT_EQ(path_is_bare_name("name.txt"), 1);
  EXPECT_EQ(path_is_bare_name(""), 1);
  EXPECT_EQ(path_is_bare_name("a/b"), 0);
  EXPECT_EQ(path_is_bare_name("a\\b"), 0);
}

TEST(PathTests, Absolute) {
  struct {
    const char *path;
    int want;
  } rows[] = {
      {"/x", 1},     {"\\x", 1},       {"C:x", 1},   {"c:\\x", 1},  {"tcp://h", 1}, {"a\\b:\\\\c", 1},
      {"a/b", 0},    {"", 0},          {"1:/x", 0},  {"ab:c", 0},   {"a:/b", 1},    {"x:\\y", 1},
      {"h:/\\", 1},  {"rel/a://b", 1}, {"./a", 0},   {"..", 0},
  };
  for (auto &r : rows) EXPECT_EQ(path_is_absolute(r.path), r.want) << r.path;
  FdCapture log;
  EXPECT_EQ(path_is_absolute(nullptr), 0);
  EXPECT_NE(log.Text().find("expr[path]: assert failed"), std::string::npos);
}

TEST(PathTests, SameAndQuote) {
  // Both sides are compared in normal form, where each becomes "/a/b". That form keeps a trailing
  // separator, which is why "/a/b" and "/a/b/" differ below.
  EXPECT_EQ(path_is_same("/a//b", "\\a\\b"), 1);
  EXPECT_EQ(path_is_same("file:///a", "/a"), 1);
  EXPECT_EQ(path_is_same("/a/b", "/a/b/"), 0);
  EXPECT_EQ(path_is_same_dir("/a//b.txt", "/a/c.txt"), 1);
  EXPECT_EQ(path_is_same_dir("/a/b.txt", "/b/b.txt"), 0);
  EXPECT_EQ(path_is_same_dir("x", "y"), 1);  // both have no directory
  char out[PL_MAX_PATH];
  EXPECT_STREQ(path_quote("/my dir/f", out), "\"/my dir/f\"");
  EXPECT_STREQ(path_quote("/plain", out), "/plain");
  char in[PL_MAX_PATH] = "a b";
  EXPECT_STREQ(path_quote_inplace(in), "\"a b\"");
}

// The join gets one separator whether the directory ends with it, the name starts with it or
// neither does. An empty directory still gets one, so "x" becomes "/x".
TEST(PathBuild, AppendAndTail) {
  char p[PL_MAX_PATH] = "/var";
  EXPECT_STREQ(path_append(p, "/log.txt"), "/var/log.txt");
  char q[PL_MAX_PATH] = "/var/";
  EXPECT_STREQ(path_append(q, "log"), "/var/log");
  char e[PL_MAX_PATH] = "";
  EXPECT_STREQ(path_append(e, "x"), "/x");

  const Row rows[] = {{"", "/"}, {"a", "a/"}, {"a/", "a/"}, {"a\\", "a\\"}, {"/", "/"}};
  for (auto &r : rows) {
    char buf[PL_MAX_PATH];
    strcpy(buf, r.in);
    EXPECT_STREQ(path_add_sep_not_exist_tail(buf), r.want) << r.in;
  }
  // A full buffer has no room for the separator: refused, left as it was.
  std::string full(PL_MAX_PATH - 1, 'x');
  char big[PL_MAX_PATH];
  memcpy(big, full.c_str(), PL_MAX_PATH);
  FdCapture log;
  EXPECT_EQ(path_add_sep_not_exist_tail(big), nullptr);
  EXPECT_EQ(std::string(big), full);
  // The 2 covers the separator and the terminator: a length of PL_MAX_PATH - 1 would need
  // PL_MAX_PATH + 1 bytes.
  EXPECT_NE(log.Text().find("len+2<=PL_MAX_PATH"), std::string::npos);
  // One byte less fits exactly.
  full.resize(PL_MAX_PATH - 2);
  memcpy(big, full.c_str(), full.size() + 1);
  EXPECT_NE(path_add_sep_not_exist_tail(big), nullptr);
  EXPECT_EQ(strlen(big), static_cast<size_t>(PL_MAX_PATH - 1));
}

}  // namespace
