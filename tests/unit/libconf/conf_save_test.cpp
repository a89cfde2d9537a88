// Saving documents: the byte-order mark, layout kept through a save, mode,
// owner-only new files, links, and saves that fail leaving the old file whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "conf_test_util.h"
#include "libconf/conf.h"
#include "libconf/ini/ini_conf.h"

namespace {

using conftest::ReadFile;
using conftest::TempDirTest;
using conftest::WriteFile;
using Strs = std::vector<std::string>;

// Saves configuration documents to a scratch directory and then looks at the bytes, the permission
// bits and the directory listing. Conf owns a handle and closes it when its scope ends, so an
// inner block is used where the document should be closed before the file is opened again. Two
// failure tests make a save fail, by a size limit or a directory without write permission, and
// then require the old bytes and no leftover file. The last test calls the ini writer directly,
// without a handle.
struct Conf {
  conf_t *c;
  explicit Conf(conf_t *p) : c(p) {}
  ~Conf() { conf_close(c); }
};

const char kBom[] = "\xEF\xBB\xBF";

class ConfSave : public TempDirTest {};

TEST_F(ConfSave, SavedFileStartsWithTheMarkAndReadsBackTheSame) {
  std::string text = conftest::Data("basic.ini");
  WriteFile(Path("a.ini"), text);
  {
    Conf c(conf_load(Path("a.ini").c_str()));
    ASSERT_NE(c.c, nullptr);
    ASSERT_EQ(conf_save(c.c), 0);
  }
  std::string saved = ReadFile(Path("a.ini"));
  EXPECT_EQ(saved, kBom + conftest::Data("basic.out"));
  Conf again(conf_load(Path("a.ini").c_str()));
  ASSERT_NE(again.c, nullptr);
  EXPECT_STREQ(conf_get(again.c, "log", "level", nullptr), "info");
  ASSERT_EQ(conf_save(again.c), 0);
  // Saving what was just saved must not change a byte, so the mark is neither doubled nor taken as
  // part of the text.
  EXPECT_EQ(ReadFile(Path("a.ini")), saved);
  EXPECT_EQ(Listing(), Strs{"a.ini"});  // no temporary file is left
}

TEST_F(ConfSave, TopKeysCommentsAndChangesSurvive) {
  WriteFile(Path("a.ini"), "; top comment\nname = top\n\n# about s\n[s]\nk = 1 ; note\n\n# end\n");
  {
    Conf c(conf_load(Path("a.ini").c_str()));
    ASSERT_NE(c.c, nullptr);
    EXPECT_EQ(conf_set(c.c, "s", "path", "C:\\tmp\\"), 0);
    EXPECT_EQ(conf_set(c.c, "s", "list", "a;b"), 0);
    EXPECT_EQ(conf_set(c.c, "t", "x", " padded "), 0);
    ASSERT_EQ(conf_save(c.c), 0);
  }
  // "name = top" loses its spaces and "; note" after the value is dropped. The values with a
  // trailing backslash, a semicolon or outer spaces gain quotes, and "# end" stays last, after the
  // new section [t].
  EXPECT_EQ(ReadFile(Path("a.ini")), std::string(kBom) +
                                         "; top comment\nname=top\n\n# about s\n[s]\nk=1\npath=\"C:\\tmp\\\"\n"
                                         "list=\"a;b\"\n\n[t]\nx=\" padded \"\n\n# end\n");
  Conf c(conf_load(Path("a.ini").c_str()));
  EXPECT_STREQ(conf_get(c.c, "", "name", nullptr), "top");
  EXPECT_STREQ(conf_get(c.c, "s", "path", nullptr), "C:\\tmp\\");
  EXPECT_STREQ(conf_get(c.c, "s", "list", nullptr), "a;b");
  EXPECT_STREQ(conf_get(c.c, "t", "x", nullptr), " padded ");
}

TEST_F(ConfSave, ModeIsKeptAndNewFilesAreOwnerOnly) {
  WriteFile(Path("a.ini"), "[s]\nk=1\n");
  chmod(Path("a.ini").c_str(), 0640);
  Conf c(conf_load(Path("a.ini").c_str()));
  ASSERT_EQ(conf_save(c.c), 0);
  struct stat st;
  ASSERT_EQ(stat(Path("a.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The file went away after the load: the save creates it private.
  unlink(Path("a.ini").c_str());
  // The handle still holds the document, so the save works without the file, but there is no old
  // mode left to copy.
  ASSERT_EQ(conf_save(c.c), 0);
  ASSERT_EQ(stat(Path("a.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfSave, LinkStaysAndItsTargetChanges) {
  WriteFile(Path("real.ini"), "[s]\nk=1\n");
  ASSERT_EQ(symlink("real.ini", Path("link.ini").c_str()), 0);
  Conf c(conf_load(Path("link.ini").c_str()));
  ASSERT_NE(c.c, nullptr);
  conf_set(c.c, "s", "k", "2");
  ASSERT_EQ(conf_save(c.c), 0);
  struct stat st;
  ASSERT_EQ(lstat(Path("link.ini").c_str(), &st), 0);
  // lstat looks at the link itself. Had the save renamed a new file over the link's path, this
  // would be a regular file and real.ini would still hold k=1.
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(Path("real.ini")), std::string(kBom) + "[s]\nk=2\n");
}

// Lowers the file-size limit for one scope; writes past it fail with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The default action of SIGXFSZ ends the process, so the signal is ignored before the limit
    // drops. Only the soft limit is lowered, which lets the destructor raise it again without
    // privileges.
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit old_;
  sighandler_t old_handler_;
};

TEST_F(ConfSave, WriteFailureLeavesTheOldFileWhole) {
  std::string old = "# precious\n[s]\nk=1\n";
  WriteFile(Path("a.ini"), old);
  Conf c(conf_load(Path("a.ini").c_str()));
  ASSERT_NE(c.c, nullptr);
  // Ten lines like key0=0 take 7 bytes each and forty like key10=10 take 9, together 430, far past
  // the limit of 64.
  for (int i = 0; i < 50; i++) conf_set_int(c.c, "s", ("key" + std::to_string(i)).c_str(), i);
  LogHook log;
  int rc;
  {
    FileSizeLimit limit(64);
    rc = conf_save(c.c);
  }
  EXPECT_EQ(rc, -1);
  EXPECT_TRUE(log.Has(3, "conf", "save [" + Path("a.ini") + "] err: "));
  EXPECT_EQ(ReadFile(Path("a.ini")), old);
  EXPECT_EQ(Listing(), Strs{"a.ini"});
  EXPECT_EQ(conf_save(c.c), 0);  // with room again the same document saves
}

TEST_F(ConfSave, UnwritableDirectoryLeavesTheOldFileWhole) {
  std::string old = "[s]\nk=1\n", path = Path("a.ini");
  WriteFile(path, old);
  conftest::GiveToNobody(dir_);
  conftest::GiveToNobody(path);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  EXPECT_TRUE(conftest::AsNobody([&] {
    Conf c(conf_load(path.c_str()));
    // As root this runs in a child process, where a failed EXPECT would not reach the parent, so
    // the steps are folded into the returned bool.
    if (c.c == nullptr || conf_set(c.c, "s", "k", "2") != 0) return false;
    LogHook log;
    return conf_save(c.c) == -1 && log.Has(7, "conf", "fopen [" + path + "] err: ");
  }));
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Listing(), Strs{"a.ini"});
}

TEST_F(ConfSave, NoTemporaryFileWhereNoFileCanBe) {
  dictionary *d = ini_load_str("[s]\nk=1\n");
  LogHook log;
  // /dev/full is a device, not a directory, so nothing can be created below it.
  EXPECT_EQ(ini_save_file(d, "/dev/full/x.ini"), -1);
  EXPECT_EQ(ini_save_file(d, nullptr), -1);
  EXPECT_TRUE(log.Has(7, "conf", "fopen [/dev/full/x.ini] err: "));
  ini_free(d);
}

}  // namespace
