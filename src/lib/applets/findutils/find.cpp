// find: leading -H/-L/-P, the start paths, the compiled expression and the
// walk of each start path; the output buffer and the run variables.
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "applets/findutils/find_int.h"
#include "applets/findutils/findutils.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

static_assert(sizeof(find_run) <= BB_SCRATCH_SIZE);

find_run &find_g() { return *std::launder(reinterpret_cast<find_run *>(bb_applet_scratch)); }

find_out::find_out() : buf_(std::make_unique_for_overwrite<char[]>(kSize)) {
  lines_ = qx_stdout != nullptr && qx_stdout->lbf == 10;
}

void find_out::put(const char *s, size_t n, char end) {
  if (n + 1 > kSize - used_) {
    flush();
    if (n + 1 > kSize) {  // longer than the buffer: straight through
      if (qx_fwrite(s, 1, n, qx_stdout) != n || qx_fputc(end, qx_stdout) == -1)
        bb_simple_perror_msg_and_die("standard output");
      return;
    }
  }
  memcpy(buf_.get() + used_, s, n);
  used_ += n;
  buf_[used_++] = end;
  if (lines_) flush();
}

void find_out::flush() {
  size_t n = used_;
  used_ = 0;
  if (n && qx_fwrite(buf_.get(), 1, n, qx_stdout) != n) bb_simple_perror_msg_and_die("standard output");
}

void find_report(const char *path) {
  int err = errno;
  find_g().out->flush();  // the lines before the message come first
  errno = err;
  bb_simple_perror_msg(path);
  find_g().status = 1;
}

int find_visit(find_entry &e) {
  find_run &g = find_g();
  if (e.depth < g.min_depth) return 1;
  if (e.depth > g.max_depth) return 2;
  int r = find_exec(*g.expr, e);
  if (g.quit) return 2;
  if ((r & FIND_TRUE) && g.need_print) g.out->put(e.path, e.path_len, '\n');
  if ((r & FIND_PRUNE) || (S_ISDIR(e.st.st_mode) && e.depth == g.max_depth)) return 2;
  return 1;
}

namespace {

// Leading words of only H, L and P letters (and a "--" after them) are the
// options; they are parsed as a vector of their own so the expression's
// words are never taken for options. The index of the first other word.
int leading_options(char **argv, uint32_t *flags) {
  int n = 1;
  while (argv[n] && argv[n][0] == '-' && argv[n][1] && strspn(argv[n] + 1, "HLP") == strlen(argv[n] + 1)) n++;
  if (argv[n] && strcmp(argv[n], "--") == 0) n++;
  std::vector<char *> opts(argv, argv + n);
  opts.push_back(nullptr);
  constexpr char kOpts[] = "+HLP";
  uint32_t o = bb_getopt_flags(opts.data(), kOpts);
  if (o & bb_opt_bit(kOpts, 'H')) *flags |= BB_ACTION_FOLLOWLINKS_L0 | BB_ACTION_DANGLING_OK;
  if (o & bb_opt_bit(kOpts, 'L')) *flags |= BB_ACTION_FOLLOWLINKS | BB_ACTION_DANGLING_OK;
  return optind;
}

bool is_start_path(const char *w) { return w[0] != '-' && strcmp(w, "(") != 0 && strcmp(w, "!") != 0; }

}  // namespace

int find_main(int argc, char **argv) {
  (void)argc;
  bb_applet_scratch_reset();
  find_run &g = *new (bb_applet_scratch) find_run{};
  g.walk_flags = BB_ACTION_RECURSE;
  g.max_depth = 2147483647;
  g.need_print = 1;
  g.now = time(nullptr);
  find_out out;
  g.out = &out;

  char **words = argv + leading_options(argv, &g.walk_flags);
  char **paths = words;
  while (*words && is_start_path(*words)) words++;
  char **paths_end = words;
  std::unique_ptr<find_expr> expr = find_parse(words, nullptr);
  g.expr = expr.get();

  static char dot[] = ".";
  static char *dot_only[] = {dot, nullptr};
  if (paths == paths_end) {
    paths = dot_only;
    paths_end = dot_only + 1;
  }
  for (char **p = paths; p != paths_end && !g.quit; p++)
    if (!find_walk(*p)) g.status = 1;
  out.flush();
  if (qx_fflush(qx_stdout) != 0) bb_simple_perror_msg_and_die("standard output");
  return g.status;
}
