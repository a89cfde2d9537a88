// Helpers of the file-system and process tests: a private directory on a
// disk file system, whole-file reads and writes, and running a check in a
// child process (as another user, or under a lowered resource limit).
#pragma once
#include <dirent.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace fstest {

// A fresh directory under /var/tmp (user extended attributes work there),
// removed with everything in it at the end.
class Dir {
 public:
  Dir() {
    char tmpl[] = "/var/tmp/qxfs.XXXXXX";
    const char *d = mkdtemp(tmpl);
    path_ = d ? d : "";
  }
  ~Dir() { remove_tree(path_); }
  Dir(const Dir &) = delete;
  Dir &operator=(const Dir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  // Names in the directory, "." and ".." left out.
  std::set<std::string> names(const std::string &sub = "") const {
    std::set<std::string> out;
    std::string p = sub.empty() ? path_ : path_ + "/" + sub;
    if (DIR *d = opendir(p.c_str())) {
      while (dirent *e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
      closedir(d);
    }
    return out;
  }

  static void remove_tree(const std::string &p) {
    if (p.empty()) return;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      chmod(p.c_str(), 0700);
      if (DIR *d = opendir(p.c_str())) {
        while (dirent *e = readdir(d)) {
          std::string n = e->d_name;
          if (n != "." && n != "..") remove_tree(p + "/" + n);
        }
        closedir(d);
      }
      rmdir(p.c_str());
    } else {
      unlink(p.c_str());
    }
  }

 private:
  std::string path_;
};

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spill(const std::string &path, const std::string &data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

inline bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Runs fn in a child; its result as the exit code, or -1 when the child
// did not end normally.
inline int in_child(const std::function<int()> &fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// fn as user and group 65534: permission checks that root would pass.
inline int as_nobody(const std::function<int()> &fn) {
  return in_child([&] {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 100;
    return fn();
  });
}

// fn with files limited to limit bytes (writes past it fail with EFBIG).
inline int with_fsize_limit(rlim_t limit, const std::function<int()> &fn) {
  return in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 100;
    return fn();
  });
}

}  // namespace fstest
