// Private helpers of the copy and removal walks: a directory opened relative
// to its parent without following a link, and the names it holds.
#pragma once
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// A directory held open by descriptor while its entries are handled.
class bb_walk_dir {
 public:
  // Opens name under dirfd as a directory; with follow 0 a symbolic link is
  // refused, and the directory must be the one that expect describes (the
  // stat the caller decided on), so a swap between the stat and the open
  // is never walked into. ok() tells; errno holds the failure.
  bb_walk_dir(int dirfd, const char *name, const struct stat &expect, bool follow);
  ~bb_walk_dir();
  bb_walk_dir(const bb_walk_dir &) = delete;
  bb_walk_dir &operator=(const bb_walk_dir &) = delete;
  bool ok() const { return dir_ != nullptr; }
  int fd() const { return fd_; }
  // Every name but "." and ".."; false (errno set) when reading failed.
  bool names(std::vector<std::string> *out);

 private:
  DIR *dir_ = nullptr;
  int fd_ = -1;
};

// path, "/" unless it ends with one, then name: the text messages show.
std::string bb_walk_join(const std::string &path, const char *name);
