// The ls applet: options, the colour decision, operands, and the listing of
// directories (recursively with -R) through the directory reader.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "applets/fileutils/fileutils.h"
#include "applets/fileutils/ls_int.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_clock.h"
#include "libpal/os/posix/os_dir.h"

namespace {

constexpr char kLsLongOpts[] =
    "full-time\0\0\xff"
    "group-directories-first\0\0\xfe"
    "color\0\x02\xfd"
    "\0";

// --color=WORD: a word starting with "n" turns colour off; otherwise a unique
// prefix of (or exactly) one of the words below; anything else changes nothing.
void apply_color_word(ls_run_t &run, const char *word) {
  if (word[0] == 'n') {
    run.color = false;
    return;
  }
  static const char *const kWords[] = {"always", "yes", "force", "auto", "tty", "if-tty"};
  int found = -1, matches = 0;
  size_t n = strlen(word);
  for (int i = 0; i < 6; i++) {
    if (strcmp(word, kWords[i]) == 0) {
      found = i;
      matches = 1;
      break;
    }
    if (strncmp(word, kWords[i], n) == 0) {
      found = i;
      matches++;
    }
  }
  if (matches != 1) return;
  run.color = found < 3 || (!bb_is_TERM_dumb() && isatty(1));
}

bool is_dot_or_dotdot(const char *n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

// The record of path as the listing uses it: stat when follow, else lstat.
// false after the failure was reported (the exit code becomes 1).
bool stat_entry(ls_run_t &run, ls_entry_t &e, bool follow) {
  os_stat_t st;
  if ((follow ? os_stat(e.fullname.c_str(), &st) : os_lstat(e.fullname.c_str(), &st)) != 0) {
    int err = errno;
    run.out.flush();
    errno = err;
    bb_simple_perror_msg(e.fullname.c_str());
    run.exit_code = 1;
    return false;
  }
  e.followed = follow;
  ls_fill(run, e, st);
  if (!follow) e.lmode = e.mode;
  return true;
}

// Whether a listing shows nothing of its entries but their names (and
// recurses only into real directories).
bool names_only(const ls_run_t &run) {
  constexpr uint32_t kFacts = LS_I | LS_L | LS_S_BLOCKS | LS_F | LS_P | LS_T | LS_S_SIZE | LS_DIRS_FIRST | LS_FOLLOW;
  return !(run.opts & kFacts) && !run.color;
}

void show_directory(ls_run_t &run, const ls_entry_t &dir);

void list_directories(ls_run_t &run, std::vector<ls_entry_t *> &dirs) {
  ls_sort(run, dirs);
  for (ls_entry_t *d : dirs) show_directory(run, *d);
}

void show_directory(ls_run_t &run, const ls_entry_t &dir) {
  const uint32_t opts = run.opts;
  if (run.headers || (opts & LS_R_RECURSE)) {
    if (run.shown) run.out.put('\n');
    run.out.put(dir.fullname.c_str(), dir.fullname.size());
    run.out.put(":\n", 2);
  }
  run.shown = true;
  os_dir_t *d = os_dir_open3(dir.fullname.c_str(), nullptr, 0);
  if (d == nullptr) {
    int err = errno;
    run.out.flush();
    errno = err;
    bb_perror_msg("can't open '%s'", dir.fullname.c_str());
    run.exit_code = 1;
    return;
  }
  struct closer {
    os_dir_t *d;
    ~closer() { os_dir_close(d); }
  } c{d};
  std::vector<ls_entry_t> entries;
  const bool follow = opts & LS_FOLLOW;
  std::string prefix = dir.fullname;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  auto hidden = [opts](const char *name) {
    if (name[0] != '.') return false;
    if (!(opts & (LS_A_ALL | LS_A_ALMOST))) return true;
    return (opts & LS_A_ALMOST) && !(opts & LS_A_ALL) && is_dot_or_dotdot(name);
  };
  if (names_only(run)) {
    // Only names and, for -R, which of them are directories: the reader's
    // stream gives both without examining every entry.
    errno = 0;
    while (struct dirent *de = readdir(d->dir)) {
      if (hidden(de->d_name)) continue;
      ls_entry_t e;
      e.name = de->d_name;
      e.fullname = prefix + de->d_name;
      if (de->d_type != DT_UNKNOWN) {
        e.mode = e.lmode = DTTOIF(de->d_type);
      } else if (!stat_entry(run, e, false)) {
        continue;
      }
      entries.push_back(std::move(e));
    }
  }
  while (os_dirent_t *de = names_only(run) ? nullptr : os_dir_read(d)) {
    const char *name = de->name;
    if (hidden(name)) continue;
    ls_entry_t e;
    e.name = name;
    e.fullname = prefix + name;
    if (follow) {
      if (!stat_entry(run, e, true)) continue;
    } else if (de->st.mode == 0 && de->st.nlink == 0) {
      if (!stat_entry(run, e, false)) continue;  // the reader could not examine it: report it
    } else {
      ls_fill(run, e, de->st);  // the reader's record is the entry's lstat
      e.lmode = e.mode;
    }
    entries.push_back(std::move(e));
  }
  std::vector<ls_entry_t *> group;
  group.reserve(entries.size());
  for (auto &e : entries) group.push_back(&e);
  ls_show_group(run, group);
  if (opts & LS_R_RECURSE) {
    std::vector<ls_entry_t *> subdirs;
    for (auto &e : entries)
      if (S_ISDIR(e.mode) && !is_dot_or_dotdot(e.name.c_str())) subdirs.push_back(&e);
    list_directories(run, subdirs);
  }
}

}  // namespace

int ls_main(int argc, char **argv) {
  (void)argc;
  ls_run_t run;
  int width = -1;
  char *t_arg = nullptr, *color_arg = nullptr;
  run.width = (unsigned)bb_terminal_width(0) - 1;
  run.now = (int64_t)time(nullptr);
  const char *term = getenv("TERM");
  const char *lsc = getenv("LS_COLORS");
  run.color = !(term && strcmp(term, "dumb") == 0) && (lsc == nullptr || (*lsc && strcmp(lsc, "none") != 0)) &&
              isatty(1);
  uint32_t opts = bb_getopt_flags_long(argv, kLsOpts, kLsLongOpts, &t_arg, &width, &color_arg);
  argv += optind;
  if (opts & LS_W) run.width = (unsigned)width;
  if (opts & LS_COLOR) apply_color_word(run, color_arg ? color_arg : "always");
  if (opts & LS_D) opts &= ~LS_R_RECURSE;
  if (!(opts & LS_L) && (opts & (LS_CTIME | LS_U))) opts |= LS_T;
  if (!(opts & (LS_C | LS_X_ACROSS | LS_L | LS_1))) opts |= isatty(1) ? LS_C : LS_1;
  run.opts = opts;
  run.safe_text = isatty(1);

  static char dot[] = ".";
  static char *only_dot[] = {dot, nullptr};
  if (*argv == nullptr) argv = only_dot;
  run.headers = argv[1] != nullptr;
  const bool follow_ops =
      (opts & LS_FOLLOW) || (opts & LS_FOLLOW_OPS) || !(opts & (LS_I | LS_L | LS_S_BLOCKS | LS_F));

  std::vector<ls_entry_t> ops;
  for (; *argv; argv++) {
    ls_entry_t e;
    e.name = e.fullname = *argv;
    if (stat_entry(run, e, follow_ops)) ops.push_back(std::move(e));
  }
  std::vector<ls_entry_t *> files, dirs;
  for (auto &e : ops) ((opts & LS_D) || !S_ISDIR(e.mode) ? files : dirs).push_back(&e);
  if (!files.empty()) {
    ls_show_group(run, files);
    run.shown = true;
  }
  list_directories(run, dirs);
  run.out.flush();
  return run.exit_code;
}
