// The du applet: walks each operand, adds up the allocated blocks (or the
// apparent sizes), prints directory totals after their contents, files with
// -a, a grand total with -c; hard-linked files are counted once unless -l.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unordered_set>

#include "applets/fileutils/fileutils.h"
#include "applets/fileutils/fu_out.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_num.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_stat.h"

namespace {

// "+": operands end the options, as on the platform the applet was made for.
inline constexpr char kDuOpts[] = "^+aHkLsxd:+lcbhm\0h-km:k-hm:m-hk:H-L:L-H:s-d:d-s";
enum : uint32_t {
  DU_A = bb_opt_bit(kDuOpts, 'a'),
  DU_H_OPS = bb_opt_bit(kDuOpts, 'H'),
  DU_K = bb_opt_bit(kDuOpts, 'k'),
  DU_L = bb_opt_bit(kDuOpts, 'L'),
  DU_S = bb_opt_bit(kDuOpts, 's'),
  DU_X = bb_opt_bit(kDuOpts, 'x'),
  DU_D = bb_opt_bit(kDuOpts, 'd'),
  DU_LINKS = bb_opt_bit(kDuOpts, 'l'),
  DU_C = bb_opt_bit(kDuOpts, 'c'),
  DU_B = bb_opt_bit(kDuOpts, 'b'),
  DU_HUMAN = bb_opt_bit(kDuOpts, 'h'),
  DU_M = bb_opt_bit(kDuOpts, 'm'),
};
static_assert(DU_M == 1u << 11, "letter order of kDuOpts");

// Files with several links already counted, by device and inode. This is
// the applets' table of copied files in the role du gives it: a private
// stand-in kept here until the shared table is available to this library.
struct inode_key {
  uint64_t dev, ino;
  bool operator==(const inode_key &o) const { return dev == o.dev && ino == o.ino; }
};
struct inode_hash {
  size_t operator()(const inode_key &k) const { return (size_t)(k.ino * 0x9e3779b97f4a7c15ull ^ k.dev); }
};

struct du_run {
  uint32_t opts = 0;
  unsigned long unit = 1024;
  int max_print_depth = INT_MAX;
  int follow_depth = 0;
  int depth = 0;
  uint64_t dev = 0;
  int status = 0;
  std::unordered_set<inode_key, inode_hash> seen;
  fu_out out;

  void print(unsigned long long size, const char *name) {
    const char *text = bb_human_size(size, (opts & DU_B) ? 1 : 512, unit);
    out.put(text);
    out.put('\t');
    out.put(name);
    out.put('\n');
  }
  void report(const char *path) {
    int err = errno;
    out.flush();
    errno = err;
    bb_simple_perror_msg(path);
    status = 1;
  }
  unsigned long long walk(const std::string &path, const os_stat_t *known);
};

// known: the entry's lstat record when its directory's walk has it, or null.
unsigned long long du_run::walk(const std::string &path, const os_stat_t *known) {
  os_stat_t st;
  if (known) {
    st = *known;
  } else if (os_lstat(path.c_str(), &st) != 0) {
    report(path.c_str());
    return 0;
  }
  if (opts & DU_X) {
    if (depth == 0)
      dev = st.dev;
    else if (st.dev != dev)
      return 0;
  }
  unsigned long long size = (opts & DU_B) ? st.size : st.blocks;
  if (S_ISLNK(st.mode) && depth < follow_depth) {
    if (os_stat(path.c_str(), &st) != 0) {
      report(path.c_str());
      return 0;
    }
    size = (opts & DU_B) ? st.size : st.blocks;
    if (follow_depth == 1) follow_depth = INT_MAX;
  }
  if (!(opts & DU_LINKS) && st.nlink > 1 && !seen.insert({st.dev, st.ino}).second) return 0;
  if (S_ISDIR(st.mode)) {
    os_dir_t *d = os_dir_open3(path.c_str(), nullptr, 0);
    if (d == nullptr) {
      int err = errno;
      out.flush();
      errno = err;
      bb_perror_msg("can't open '%s'", path.c_str());
      status = 1;
      return size;
    }
    struct closer {
      os_dir_t *d;
      ~closer() { os_dir_close(d); }
    } c{d};
    std::string child = path;
    if (child.empty() || child.back() != '/') child += '/';
    const size_t base = child.size();
    // Names from the reader's stream, each examined relative to the reader's
    // descriptor: only what du needs of an entry (its lstat record).
    while (struct dirent *e = readdir(d->dir)) {
      const char *n = e->d_name;
      if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
      child.resize(base);
      child += n;
      struct stat native;
      os_stat_t est;
      bool known = fstatat(d->fd, n, &native, AT_SYMLINK_NOFOLLOW) == 0;
      if (known) os_stat_from_native(&native, &est);
      depth++;
      size += walk(child, known ? &est : nullptr);  // unknown: examined again by path and reported
      depth--;
    }
  } else if (depth > 0 && !(opts & DU_A)) {
    return size;
  }
  if (depth <= max_print_depth) print(size, path.c_str());
  return size;
}

}  // namespace

int du_main(int argc, char **argv) {
  (void)argc;
  du_run run;
  if (getenv("POSIXLY_CORRECT")) run.unit = 512;
  uint32_t opts = bb_getopt_flags(argv, kDuOpts, &run.max_print_depth);
  argv += optind;
  run.opts = opts;
  if (opts & DU_B) run.unit = 1;
  if (opts & DU_HUMAN) run.unit = 0;
  if (opts & DU_M) run.unit = 1048576;
  if (opts & DU_K) run.unit = 1024;
  if (!(opts & DU_D)) run.max_print_depth = INT_MAX;
  if (opts & DU_S) run.max_print_depth = 0;
  int follow = (opts & DU_L) ? INT_MAX : (opts & DU_H_OPS) ? 1 : 0;
  static char dot[] = ".";
  static char *only_dot[] = {dot, nullptr};
  if (*argv == nullptr) {
    argv = only_dot;
    if (!(opts & DU_L)) follow = 0;
  }
  unsigned long long total = 0;
  for (; *argv; argv++) {
    run.follow_depth = follow;
    run.depth = 0;
    total += run.walk(*argv, nullptr);
  }
  run.seen.clear();
  if (opts & DU_C) run.print(total, "total");
  run.out.flush();
  bb_flush_stdout_and_exit(run.status);
}
