// Helpers of the configuration tests: a scratch directory per test, whole-file
// reads and writes, fixture paths, the document text as the writer gives it,
// and the log recorder (common/log_hook.h).
#pragma once
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/log_hook.h"
#include "libconf/conf.h"
#include "libconf/ini/iniparser.h"
#include "liblog/log2.h"
#include "libpal/vfile/qxfile.h"

namespace conftest {

inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string DataPath(const std::string &name) {
  const char *dir = getenv("QX_TEST_DATA");
  return std::string(dir ? dir : "tests/data") + "/ini/" + name;
}

inline std::string Data(const std::string &name) { return ReadFile(DataPath(name)); }

// What a writer puts into a stream.
template <class Fn>
std::string Capture(Fn write) {
  qxfile_init();
  qxfile_t *f = qx_tmpfile();
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return "";
  write(f);
  qx_fflush(f);
  qx_rewind(f);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = qx_fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  qx_fclose(f);
  return out;
}

// What ini_write_all produces for the dictionary.
inline std::string Written(const dictionary *d) {
  return Capture([d](qxfile_t *f) { EXPECT_EQ(ini_write_all(d, f), 0); });
}

inline bool IsRoot() { return geteuid() == 0; }

constexpr uid_t kNobody = 65534;

// Runs fn with the rights of an unprivileged user, which permission checks
// bind: as root, in a child process that has dropped to uid and gid 65534.
// True when fn returned true.
template <class Fn>
bool AsNobody(Fn fn) {
  if (!IsRoot()) return fn();
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(2);
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Hands a path to that user (nothing to do when not root).
inline void GiveToNobody(const std::string &path) {
  if (IsRoot()) {
    EXPECT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
  }
}

// A fresh directory for each test, removed with everything in it.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qxfile_init();
    char tmpl[] = "/tmp/qxconfXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  // Names in the directory, sorted.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (auto &e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_;
};

}  // namespace conftest
