// Directories of the copy and removal walks, opened relative to their parent
// descriptor without following links, and read into a list of names first.
#include "applets/libbb/dir_walk_int.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bb_walk_dir::bb_walk_dir(int dirfd, const char *name, const struct stat &expect, bool follow) {
  int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != expect.st_dev || st.st_ino != expect.st_ino) {
    close(fd);
    errno = ESTALE;  // not the directory that was examined
    return;
  }
  dir_ = fdopendir(fd);
  if (dir_ == nullptr) {
    int err = errno;
    close(fd);
    errno = err;
    return;
  }
  fd_ = fd;
}

bb_walk_dir::~bb_walk_dir() {
  if (dir_) closedir(dir_);
}

// All names are read before any is handled: entries made or removed while
// the walk goes on never make the directory stream skip or repeat one.
bool bb_walk_dir::names(std::vector<std::string> *out) {
  for (;;) {
    errno = 0;
    struct dirent *e = readdir(dir_);
    if (e == nullptr) return errno == 0;
    const char *n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    out->emplace_back(n);
  }
}

std::string bb_walk_join(const std::string &path, const char *name) {
  std::string s = path;
  if (s.empty() || s.back() != '/') s += '/';
  while (*name == '/') name++;
  s += name;
  return s;
}
