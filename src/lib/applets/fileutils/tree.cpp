// The tree applet: each operand's directory tree drawn with line prefixes,
// entries in byte order, links with their targets, then the counts of
// directories and files. The working directory is the same afterwards.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "applets/fileutils/fileutils.h"
#include "applets/fileutils/fu_out.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_dir.h"

namespace {

constexpr char kTee[] = "\xe2\x94\x9c\xe2\x94\x80\xe2\x94\x80 ";   // "├── "
constexpr char kLast[] = "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80 ";  // "└── "
constexpr char kBar[] = "\xe2\x94\x82   ";                          // "│   "
constexpr char kSpace[] = "    ";
// Directories are entered while the prefix is shorter than this.
constexpr size_t kMaxPrefix = 4080;

struct tree_entry {
  std::string name;
  std::string link;  // a symbolic link's target
  uint32_t mode;     // 0 when the entry could not be examined
};

struct tree_run {
  unsigned dirs = 0, files = 0;
  int status = 0;
  size_t prefix_len = 0;  // the prefix lives in bb_applet_scratch
  fu_out out;

  void list(const std::string &path, const std::string &shown);
};

// The entries of path (relative to the operand), drawn under the current
// prefix; shown is the path as the user named it, for messages.
void tree_run::list(const std::string &path, const std::string &shown) {
  os_dir_t *d = os_dir_open3(path.c_str(), nullptr, OS_DIR_LINK_TEXT);
  if (d == nullptr) {
    int err = errno;
    out.flush();
    errno = err;
    bb_perror_msg("can't open '%s'", shown.c_str());
    status = 1;
    return;
  }
  std::vector<tree_entry> entries;
  {
    struct closer {
      os_dir_t *d;
      ~closer() { os_dir_close(d); }
    } c{d};
    while (os_dirent_t *e = os_dir_read(d)) {
      if (e->name[0] == '.') continue;
      uint32_t mode = e->st.mode;
      entries.push_back({e->name, S_ISLNK(mode) ? e->link : "", mode});
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const tree_entry &a, const tree_entry &b) { return strcmp(a.name.c_str(), b.name.c_str()) < 0; });
  char *prefix = bb_applet_scratch;
  for (size_t i = 0; i < entries.size(); i++) {
    const tree_entry &e = entries[i];
    const bool last = i + 1 == entries.size();
    out.put(prefix, prefix_len);
    out.put(last ? kLast : kTee);
    out.put(e.name.c_str(), e.name.size());
    if (S_ISLNK(e.mode)) {
      out.put(" -> ", 4);
      out.put(e.link.c_str(), e.link.size());
      out.put('\n');
      files++;
    } else if (S_ISDIR(e.mode)) {
      out.put('\n');
      if (prefix_len < kMaxPrefix) {
        const char *add = last ? kSpace : kBar;
        size_t saved = prefix_len, n = strlen(add);
        memcpy(prefix + prefix_len, add, n);
        prefix_len += n;
        list(path + "/" + e.name, shown + "/" + e.name);
        prefix_len = saved;
      }
      dirs++;
    } else {
      out.put('\n');
      files++;
    }
  }
}

// The directory the run started in, entered again after each operand.
struct start_dir {
  int fd;
  start_dir() : fd(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    if (fd < 0) bb_simple_perror_msg_and_die("can't open '.'");
  }
  ~start_dir() { close(fd); }
};

}  // namespace

int tree_main(int argc, char **argv) {
  (void)argc;
  memset(bb_applet_scratch, 0, BB_SCRATCH_SIZE);
  tree_run run;
  start_dir start;
  static char dot[] = ".";
  static char *only_dot[] = {dot, nullptr};
  argv++;
  if (*argv == nullptr) argv = only_dot;
  for (; *argv; argv++) {
    run.out.put(*argv);
    run.out.put('\n');
    run.out.flush();  // the name comes before any message about it
    struct back_home {
      int fd;
      ~back_home() {
        if (fchdir(fd) != 0) bb_simple_perror_msg("fchdir");
      }
    } home{start.fd};
    bb_xchdir(*argv);
    run.prefix_len = 0;
    run.list(".", *argv);
  }
  run.out.printf("\n%u directories, %u files\n", run.dirs, run.files);
  run.out.flush();
  return run.status;
}
