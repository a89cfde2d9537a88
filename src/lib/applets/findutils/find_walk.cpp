// find's walk: every directory is opened through its parent's descriptor
// (never through a link the options did not ask to follow), every entry is
// examined relative to it, and the entry's type from the directory read
// spares a stat when the expression needs no more than the type.
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "applets/findutils/find_int.h"
#include "applets/libbb/bb_sys.h"

namespace {

mode_t mode_of_dtype(unsigned char t) {
  switch (t) {
    case DT_DIR: return S_IFDIR;
    case DT_REG: return S_IFREG;
    case DT_LNK: return S_IFLNK;
    case DT_FIFO: return S_IFIFO;
    case DT_SOCK: return S_IFSOCK;
    case DT_CHR: return S_IFCHR;
    case DT_BLK: return S_IFBLK;
    default: return 0;  // unknown: stat tells
  }
}

// The last component of a start path: trailing slashes dropped, a path of
// slashes only is "/".
std::string last_component(const char *path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return (slash == std::string::npos || p == "/") ? p : p.substr(slash + 1);
}

struct dir_closer {
  DIR *d;
  ~dir_closer() { closedir(d); }
};

class walker {
 public:
  explicit walker(const char *start) : path_(start), flags_(find_g().walk_flags) {}

  // Examines one path and, for a directory, its entries; 0 when anything
  // could not be examined or read.
  int visit(int dir_fd, const char *name, const char *base, int depth, unsigned char dtype) {
    find_run &g = find_g();
    find_entry e;
    e.name = name;
    e.base = base;
    e.dir_fd = dir_fd;
    e.depth = depth;
    e.follow = (flags_ & BB_ACTION_FOLLOWLINKS) || ((flags_ & BB_ACTION_FOLLOWLINKS_L0) && depth == 0);
    set_path(e);
    if (e.follow && path_.size() >= PATH_MAX) {  // the end of a loop of links
      errno = ENAMETOOLONG;
      find_report(e.path);
      return 0;
    }
    mode_t known = mode_of_dtype(dtype);
    e.have_stat = depth == 0 || g.need_stat || known == 0 || (e.follow && known == S_IFLNK);
    if (!e.have_stat) {
      memset(&e.st, 0, sizeof e.st);
      e.st.st_mode = known;
    } else if (fstatat(dir_fd, name, &e.st, e.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
      int err = errno;
      if (e.follow && err == ENOENT && (flags_ & BB_ACTION_DANGLING_OK) &&
          fstatat(dir_fd, name, &e.st, AT_SYMLINK_NOFOLLOW) == 0) {
        e.follow = false;  // a link to nothing is examined as the link
        find_visit(e);
        return 1;
      }
      errno = err;
      find_report(e.path);
      return 0;
    }
    if (!S_ISDIR(e.st.st_mode)) {
      find_visit(e);
      return 1;
    }
    bool after = flags_ & BB_ACTION_DEPTHFIRST;
    if (!after && find_visit(e) == 2) return 1;
    int status = 1;
    if (!g.quit && depth < g.max_depth) status = read_dir(e);
    if (after && !g.quit) {
      set_path(e);  // the children may have moved the text
      find_visit(e);
    }
    return status;
  }

 private:
  void set_path(find_entry &e) {
    e.path = path_.c_str();
    e.path_len = path_.size();
  }

  int read_dir(const find_entry &e) {
    int fd = openat(e.dir_fd, e.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (e.follow ? 0 : O_NOFOLLOW));
    DIR *d = fd < 0 ? nullptr : fdopendir(fd);
    if (d == nullptr) {
      int err = errno;
      if (fd >= 0) close(fd);
      errno = err;
      find_report(e.path);
      return 0;
    }
    dir_closer closer{d};
    const size_t len = path_.size();
    const bool slash = len > 0 && path_[len - 1] == '/';
    int status = 1;
    while (!find_g().quit) {
      errno = 0;
      struct dirent *de = readdir(d);
      if (de == nullptr) {
        if (errno != 0) {
          path_.resize(len);
          find_report(path_.c_str());
          status = 0;
        }
        break;
      }
      const char *n = de->d_name;
      if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
      path_.resize(len);
      if (!slash) path_ += '/';
      path_ += n;
      if (!visit(fd, n, n, e.depth + 1, de->d_type)) status = 0;
    }
    path_.resize(len);
    return status;
  }

  std::string path_;
  uint32_t flags_;
};

}  // namespace

int find_walk(const char *start) {
  std::string base = last_component(start);
  walker w(start);
  return w.visit(AT_FDCWD, start, base.c_str(), 0, DT_UNKNOWN);
}
