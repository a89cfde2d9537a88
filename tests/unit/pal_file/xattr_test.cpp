// Extended attributes in the user name space and the "xattr" device; skipped
// when the file system refuses user attributes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "libpal/os/posix/os_file.h"
#include "pal_file/file_test_util.h"

using qxtest::TempDir;

namespace {

// Gives each test a directory and file of its own, and uses a probe attribute to decide whether
// the test can run at all. The path is set in SetUp because it depends on the directory member.
class Xattr : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "f";
    qxtest::write_file(path_, "content");
    if (os_setxattr(path_.c_str(), "probe", "1", 1) != 0) GTEST_SKIP() << "no user attributes: " << strerror(errno);
    // GTEST_SKIP returns from SetUp, so this runs only after a successful probe. A probe left in
    // place would add six bytes to the list that the first test expects to be exactly five long.
    os_removexattr(path_.c_str(), "probe");
  }
  // A stream name: a double-NUL list of path, kind and attribute name.
  std::string stream_name(const char *kind, const char *name) {
    // A std::string keeps the embedded NULs; a C string function would stop at the first one. For
    // "note" the result is the path, "X" and "note", each ended by a NUL, then one more NUL to end
    // the list.
    std::string s = path_;
    s += '\0';
    s += kind;
    s += '\0';
    s += name;
    s += '\0';
    s += '\0';
    return s;
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(Xattr, SetGetListRemove) {
  ASSERT_EQ(os_setxattr(path_.c_str(), "a", "1", 1), 0);
  ASSERT_EQ(os_setxattr(path_.c_str(), "bb", "22", 2), 0);
  // A null buffer of size zero asks for the value's length only.
  EXPECT_EQ(os_getxattr(path_.c_str(), "bb", nullptr, 0), 2);
  char v[8] = {};
  EXPECT_EQ(os_getxattr(path_.c_str(), "bb", v, sizeof v), 2);
  EXPECT_STREQ(v, "22");
  char small[1] = {'k'};
  errno = 0;
  EXPECT_EQ(os_getxattr(path_.c_str(), "bb", small, 1), -1);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(small[0], 'k');  // nothing written
  // Two bytes for "a" and three for "bb", each counting its NUL. The names therefore come back
  // without a name space prefix.
  EXPECT_EQ(os_listxattr(path_.c_str(), nullptr, 0), 5);
  char list[16];
  ASSERT_EQ(os_listxattr(path_.c_str(), list, sizeof list), 5);
  std::string got(list, 5);
  // The order of the names is up to the file system, so both are accepted. The explicit length 5
  // keeps the comparison from ending at the first NUL.
  EXPECT_TRUE(got == std::string("a\0bb\0", 5) || got == std::string("bb\0a\0", 5)) << got;
  char *info = os_get_file_xattr_info(path_.c_str());
  ASSERT_NE(info, nullptr);
  std::string text = info;
  free(info);
  EXPECT_NE(text.find("a\tX\t1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bb\tX\t2\n"), std::string::npos) << text;
  EXPECT_EQ(os_removexattr(path_.c_str(), "a"), 0);
  EXPECT_EQ(os_removexattr(path_.c_str(), "bb"), 0);
  errno = 0;
  EXPECT_EQ(os_getxattr(path_.c_str(), "a", nullptr, 0), -1);
  EXPECT_EQ(errno, ENODATA);
  EXPECT_EQ(os_get_file_xattr_info(path_.c_str()), nullptr);
}

TEST_F(Xattr, DeviceWritesThenReadsOneAttribute) {
  std::string w = stream_name("X", "note");
  os_file_t *f = os_file_open(w.c_str(), OS_FILE_WRONLY | OS_FILE_XATTR);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->ops->name, "xattr");
  EXPECT_STREQ(os_file_get_path(f), path_.c_str());
  EXPECT_EQ(os_file_write(f, "hello", 5), 5);
  EXPECT_EQ(os_file_write(f, " world", 6), 6);  // pieces gather into one value
  EXPECT_EQ(os_file_write(f, "", 0), 0);
  // The offset counts the gathered bytes, 5 + 6 = 11; the empty write adds nothing.
  EXPECT_EQ(os_file_offset(f), 11);
  EXPECT_EQ(os_file_seek(f, 0, SEEK_SET), -1);
  EXPECT_FALSE(os_file_fsync(f));
  EXPECT_TRUE(os_file_close(f));
  char v[32] = {};
  EXPECT_EQ(os_getxattr(path_.c_str(), "note", v, sizeof v), 11);
  EXPECT_STREQ(v, "hello world");

  f = os_file_open(w.c_str(), OS_FILE_RDONLY | OS_FILE_XATTR);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(os_file_size(f), 11);
  char b[6] = {};
  EXPECT_EQ(os_file_read(f, b, 5), 5);
  EXPECT_STREQ(b, "hello");
  os_file_info_t info;
  ASSERT_TRUE(os_file_ioctl(f, OS_FILE_IOCTL_INFO, &info, sizeof info));
  EXPECT_EQ(info.kind, 2u);
  EXPECT_EQ(info.size, 11u);
  EXPECT_EQ(info.offset, 5u);
  EXPECT_EQ(os_file_pread(f, b, 5, 6), 5);
  EXPECT_STREQ(b, "world");
  // Unlike on the local file device, the positional read moves the position here. It took bytes 6
  // to 10, so this read starts at 11, the end. Had the position stayed at 5, five more bytes would
  // come back.
  EXPECT_EQ(os_file_read(f, b, 5), 0);
  EXPECT_TRUE(os_file_close(f));
}

TEST_F(Xattr, StreamNameErrors) {
  std::string missing = stream_name("X", "absent");
  EXPECT_EQ(os_file_open(missing.c_str(), OS_FILE_RDONLY | OS_FILE_XATTR), nullptr);
  for (const char *kind : {"S", "A", "Q"}) {
    std::string n = stream_name(kind, "x");
    errno = 0;
    EXPECT_EQ(os_file_open(n.c_str(), OS_FILE_RDONLY | OS_FILE_XATTR), nullptr) << kind;
    EXPECT_EQ(errno, EOPNOTSUPP) << kind;
  }
  // The length 4 is needed to keep the NULs of the literal. The list then has a path and a kind
  // but no attribute name, which is neither a plain path nor a full stream name.
  std::string two = path_ + std::string("\0X\0\0", 4);
  errno = 0;
  EXPECT_EQ(os_file_open(two.c_str(), OS_FILE_RDONLY | OS_FILE_XATTR), nullptr);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(os_file_open(std::string("\0\0", 2).c_str(), OS_FILE_RDONLY | OS_FILE_XATTR), nullptr);
  EXPECT_EQ(errno, EINVAL);
  // One item is a plain path.
  std::string one = path_ + std::string("\0\0", 2);
  os_file_t *f = os_file_open(one.c_str(), OS_FILE_RDONLY | OS_FILE_XATTR);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->ops->name, "file");
  os_file_close(f);
}

}  // namespace
