// find's tests and actions, and the evaluation of the compiled expression:
// groups in order, the actions of a group until the first false one.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include "applets/findutils/find_int.h"

namespace {

bool compare(uint64_t value, char sign, uint64_t n) {
  if (sign == '+') return value > n;
  if (sign == '-') return value < n;
  return value == n;
}

bool eval(const find_expr &expr, find_entry &e) {
  find_run &g = find_g();
  for (const auto &group : expr.groups) {
    bool all = true;
    for (const auto &a : group) {
      bool r = a.test(a, e) != a.invert;
      if (g.quit) return false;
      if (!r) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

// Opens the directory of e through its parent's descriptor, never through
// a link unless links are followed here.
int open_dir(const find_entry &e) {
  return openat(e.dir_fd, e.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (e.follow ? 0 : O_NOFOLLOW));
}

}  // namespace

int find_exec(const find_expr &expr, find_entry &e) {
  find_run &g = find_g();
  g.prune = false;
  int r = eval(expr, e) ? FIND_TRUE : 0;
  return g.prune ? r | FIND_PRUNE : r;
}

bool find_test_print(const find_action &, find_entry &e) {
  find_g().out->put(e.path, e.path_len, '\n');
  return true;
}

bool find_test_print0(const find_action &, find_entry &e) {
  find_g().out->put(e.path, e.path_len, '\0');
  return true;
}

bool find_test_prune(const find_action &, find_entry &) {
  find_g().prune = true;
  return true;
}

bool find_test_quit(const find_action &, find_entry &) {
  find_g().quit = true;
  return true;
}

// Removal relative to the parent's descriptor: the name is looked up in the
// directory the walk is reading, and a final link is removed, never followed.
// "." is left. A failure is reported and the action is still true.
bool find_test_delete(const find_action &, find_entry &e) {
  if (strcmp(e.path, ".") == 0) return true;
  bool dir = S_ISDIR(e.st.st_mode);
  int r = unlinkat(e.dir_fd, e.name, dir ? AT_REMOVEDIR : 0);
  if (r != 0 && dir && errno == ENOTDIR) r = unlinkat(e.dir_fd, e.name, 0);  // a followed link
  if (r != 0) find_report(e.path);
  return true;
}

bool find_test_empty(const find_action &, find_entry &e) {
  if (S_ISREG(e.st.st_mode)) return e.st.st_size == 0;
  if (!S_ISDIR(e.st.st_mode)) return false;
  int fd = open_dir(e);
  DIR *d = fd < 0 ? nullptr : fdopendir(fd);
  if (d == nullptr) {
    if (fd >= 0) close(fd);
    find_report(e.path);
    return false;
  }
  bool empty = true;
  while (struct dirent *de = readdir(d))
    if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0) {
      empty = false;
      break;
    }
  closedir(d);
  return empty;
}

bool find_test_executable(const find_action &, find_entry &e) { return faccessat(e.dir_fd, e.name, X_OK, 0) == 0; }

bool find_test_paren(const find_action &a, find_entry &e) { return eval(*a.sub, e); }

bool find_test_name(const find_action &a, find_entry &e) { return fnmatch(a.text.c_str(), e.base, (int)a.n) == 0; }

bool find_test_path(const find_action &a, find_entry &e) { return fnmatch(a.text.c_str(), e.path, (int)a.n) == 0; }

// The whole path must be the match.
bool find_test_regex(const find_action &a, find_entry &e) {
  regmatch_t m;
  return regexec(&a.re->re, e.path, 1, &m, 0) == 0 && m.rm_so == 0 && (size_t)m.rm_eo == e.path_len;
}

bool find_test_type(const find_action &a, find_entry &e) { return (e.st.st_mode & S_IFMT) == (mode_t)a.n; }

// Age in whole units: "+N" more than N, "-N" less than N, "N" exactly N.
bool find_test_time(const find_action &a, find_entry &e) {
  time_t t = a.letter == 'm' ? e.st.st_mtim.tv_sec : a.letter == 'a' ? e.st.st_atim.tv_sec : e.st.st_ctim.tv_sec;
  int64_t age = (int64_t)find_g().now - (int64_t)t;
  int64_t lo = (int64_t)a.n * a.unit, hi = lo + a.unit;
  if (a.sign == '+') return age >= hi;
  if (a.sign == '-') return age < lo;
  return age >= lo && age < hi;
}

bool find_test_newer(const find_action &a, find_entry &e) { return e.st.st_mtim.tv_sec > a.when; }

bool find_test_inum(const find_action &a, find_entry &e) { return compare(e.st.st_ino, a.sign, a.n); }

bool find_test_samefile(const find_action &a, find_entry &e) {
  return e.st.st_ino == a.ino && e.st.st_dev == a.dev;
}

bool find_test_size(const find_action &a, find_entry &e) { return compare((uint64_t)e.st.st_size, a.sign, a.n); }

bool find_test_links(const find_action &a, find_entry &e) { return compare(e.st.st_nlink, a.sign, a.n); }
