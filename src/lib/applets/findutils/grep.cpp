// The grep applet: options, the pattern list (-e, -f or the first operand),
// the operands (standard input, files, directory walks) and the status.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "applets/findutils/findutils.h"
#include "applets/findutils/grep_int.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_llist.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_stat.h"
#include "libpal/vfile/qxfile.h"

namespace {

void add_patterns(grep_run_t &run, const char *text) {
  for (;;) {
    const char *lf = strchr(text, '\n');
    auto p = std::make_unique<grep_pattern_t>();
    p->text.assign(text, lf ? (size_t)(lf - text) : strlen(text));
    run.patterns.push_back(std::move(p));
    if (lf == nullptr) return;
    text = lf + 1;
  }
}

void add_pattern_file(grep_run_t &run, const char *name) {
  qxfile_t *f = bb_xfopen_stdin(name);
  while (char *line = bb_xmalloc_fgetline(f)) {
    auto p = std::make_unique<grep_pattern_t>();
    p->text = line;
    run.patterns.push_back(std::move(p));
    bb_free(line);
  }
  if (f == qx_stdin) qx_clearerr(f);
  else qx_fclose(f);
}

// Greps an opened stream under a name; a read failure counts as an open
// error (a directory opened as a file lands here).
int grep_stream(grep_run_t &run, qxfile_t *f, const char *name) {
  run.cur_name = name;
  int r = grep_file(run, f);
  if (qx_ferror(f)) {
    int err = errno;
    grep_flush(run);
    if (!(run.opts & GREP_s)) {
      errno = err;
      bb_simple_perror_msg(name);
    }
    run.open_error = true;
  }
  return r;
}

int grep_path(grep_run_t &run, const char *path) {
  qxfile_t *f = bb_fopen_for_read(path);
  if (f == nullptr) {
    int err = errno;
    grep_flush(run);
    if (!(run.opts & GREP_s)) {
      errno = err;
      bb_simple_perror_msg(path);
    }
    run.open_error = true;
    return 0;
  }
  // closed on every way out: -q and a bad expression end the run from inside
  struct closer {
    qxfile_t *f;
    ~closer() { qx_fclose(f); }
  } c{f};
  return grep_stream(run, f, path);
}

grep_run_t *g_walk_run;  // the run a directory walk belongs to
bool g_walk_found;

// Only regular files are read in a walk (a FIFO found there would block,
// a device is no text); a link counts as what it points to.
int walk_file(bb_recursive_state_t *, const char *path, const os_stat_t *st) {
  grep_run_t &run = *g_walk_run;
  os_stat_t target = *st;
  if (S_ISLNK(st->mode) && os_stat(path, &target) != 0) {
    int err = errno;
    grep_flush(run);
    if (!(run.opts & GREP_s)) {
      errno = err;
      bb_simple_perror_msg(path);
    }
    return 1;
  }
  if (!S_ISREG(target.mode)) return 1;
  if (grep_path(run, path)) g_walk_found = true;
  return 1;
}

}  // namespace

int grep_main(int argc, char **argv) {
  (void)argc;
  bb_applet_scratch_reset();
  bb_exit_code = 2;
  bb_llist_t *list_e = nullptr, *list_f = nullptr;
  grep_run_t run;
  int both = 0;
  uint32_t o = bb_getopt_flags(argv, kGrepOpts, &list_e, &list_f, &run.max_count, &run.after, &run.before, &both);
  if (o & GREP_C) {
    // -C N sets both sides unless -A or -B gave their own
    if (!(o & GREP_A)) run.after = both;
    if (!(o & GREP_B)) run.before = both;
  }
  run.opts = o;
  run.invert = (o & GREP_v) != 0;
  argv += optind;

  for (bb_llist_t *e = list_e; e; e = e->next) add_patterns(run, e->data);
  for (bb_llist_t *f = list_f; f; f = f->next) add_pattern_file(run, f->data);
  if (!(o & (GREP_e | GREP_f))) {
    if (*argv == nullptr) bb_show_usage();
    add_patterns(run, *argv++);
  }
  // An empty pattern list (only -f with empty files) matches no line.
  if (run.patterns.empty()) run.match_nothing = true;

  run.regex_flags = ((o & (GREP_w | GREP_x | GREP_o)) ? 0 : REG_NOSUB) | ((o & GREP_E) ? REG_EXTENDED : 0) |
                    ((o & GREP_i) ? REG_ICASE : 0);
  for (auto &p : run.patterns) {
    // An expression of plain characters matches as its fixed string does;
    // without -w and -x it is searched as one (many patterns cost one
    // search each instead of one expression run each).
    p->plain = !(o & (GREP_F | GREP_w | GREP_x)) && re_literal_analyse(p->text, (o & GREP_E) != 0).exact;
    if ((o & GREP_F) || p->plain) {
      if (o & GREP_i) {
        p->folded = p->text;
        re_fold_lower(p->folded.data(), p->folded.data(), p->folded.size());
      }
      p->lit = re_lit_search((o & GREP_i) ? p->folded : p->text);
    }
  }
  // Every expression is compiled before any input is read, so a bad one is
  // reported even when no line would reach it.
  if (!(o & GREP_F))
    for (auto &p : run.patterns) {
      bb_xregcomp(&p->re, p->text.c_str(), run.regex_flags);
      p->compiled = true;
    }
  grep_setup_prefilter(run);

  run.print_filename = argv[0] != nullptr && argv[1] != nullptr;
  if (o & GREP_H) run.print_filename = true;
  if (o & GREP_h) run.print_filename = false;

  bool found = false;
  static char dash[] = "-";
  static char *stdin_only[] = {dash, nullptr};
  if (*argv == nullptr) argv = stdin_only;
  for (; *argv; argv++) {
    const char *name = *argv;
    if (strcmp(name, "-") == 0) {
      if (grep_stream(run, qx_stdin, "(standard input)")) found = true;
      qx_clearerr(qx_stdin);
      continue;
    }
    if (o & (GREP_r | GREP_R)) {
      os_stat_t st;
      if (os_stat(name, &st) == 0 && S_ISDIR(st.mode)) {
        if (!(o & GREP_h)) run.print_filename = true;
        uint32_t flags = BB_ACTION_RECURSE | BB_ACTION_FOLLOWLINKS_L0 | BB_ACTION_DEPTHFIRST;
        if (o & GREP_R) flags |= BB_ACTION_FOLLOWLINKS;
        if (o & GREP_s) flags |= BB_ACTION_QUIET;
        g_walk_run = &run;
        g_walk_found = false;
        grep_flush(run);
        if (!bb_recursive_action(name, flags, walk_file, nullptr, nullptr)) run.open_error = true;
        if (g_walk_found) found = true;
        continue;
      }
    }
    if (grep_path(run, name)) found = true;
  }
  grep_flush(run);
  if (qx_fflush(qx_stdout) != 0) bb_simple_perror_msg_and_die("write error");
  return run.open_error ? 2 : found ? 0 : 1;
}
