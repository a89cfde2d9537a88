// The sed applet: options, the script from -e, -f or the first operand, and
// the inputs as one stream or edited in place one by one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "applets/editors/editors.h"
#include "applets/editors/sed_int.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_llist.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

constexpr const char kSedOpts[] = "^i::rEne:*f:*\0nn";
constexpr const char kSedLongOpts[] =
    "in-place\0\2i"
    "regexp-extended\0\0r"
    "quiet\0\0n"
    "silent\0\0n"
    "expression\0\1e"
    "file\0\1f";
constexpr uint32_t OPT_i = bb_opt_bit(kSedOpts, 'i');
constexpr uint32_t OPT_e = bb_opt_bit(kSedOpts, 'e');
constexpr uint32_t OPT_f = bb_opt_bit(kSedOpts, 'f');

struct state_free {
  void operator()(sed_state_t *s) const { sed_state_free(s); }
};
using state_ptr = std::unique_ptr<sed_state_t, state_free>;

// A fatal error while editing in place leaves the temporary file where it
// is (the edited file is untouched); nothing is to be removed.
void keep_temp_files() {}

[[noreturn]] void write_error(sed_state_t *s) {
  bb_exit_code = 4;
  bb_simple_error_msg_and_die2(s, "write error");
}

void add_script_file(sed_state_t *s, const char *name) {
  // released on every way out: a script error ends the run from inside
  struct script_file {
    qxfile_t *f;
    ~script_file() {
      if (f != qx_stdin) qx_fclose(f);
      else qx_clearerr(f);
    }
  } sf{bb_xfopen_stdin(name)};
  while (char *line = bb_xmalloc_fgetline(sf.f)) {
    sed_add_cmd(s, line);
    bb_free(line);
  }
}

// Edits one file: the output goes to a temporary file beside it, with its
// mode, owner and group, which replaces it only after every write, the
// flush and the close succeeded.
void edit_in_place(sed_state_t *s, const char *name, const char *suffix) {
  struct stat st;
  if (stat(name, &st) != 0) {
    bb_simple_perror_msg(name);
    s->exit_code = 1;
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    // Renaming over a device or directory would destroy it.
    bb_error_msg("couldn't edit '%s': not a regular file", name);
    s->exit_code = 1;
    return;
  }
  std::string tmpl = std::string(name) + "XXXXXX";
  char *tmp = static_cast<char *>(bb_xmemdup(tmpl.c_str(), tmpl.size() + 1));
  int fd = mkstemp(tmp);
  if (fd < 0) bb_perror_msg_and_die("can't create temp file '%s'", tmpl.c_str());
  // Owner first: changing it clears the set-id bits that the mode restores.
  if ((fchown(fd, st.st_uid, st.st_gid) != 0 && geteuid() == 0) || fchmod(fd, st.st_mode & 07777) != 0) {
    int err = errno;
    close(fd);
    unlink(tmp);
    errno = err;
    bb_perror_msg_and_die("can't create temp file '%s'", tmp);
  }
  qxfile_t *out = qx_fdopen(fd, "wb");
  if (out == nullptr) {
    close(fd);
    unlink(tmp);
    bb_die_oom();
  }
  s->tmp_name = tmp;
  s->output = out;
  s->out_last = '\n';
  s->input_list.assign(1, name);
  s->current_input = 0;
  s->last_input = 0;
  s->read_failed = false;
  sed_process_files(s);
  if (qx_fflush(out) != 0) write_error(s);
  s->output = qx_stdout;
  if (qx_fclose(out) != 0) {
    s->output = nullptr;
    write_error(s);
  }
  if (s->read_failed) {
    unlink(tmp);  // the input was not read whole: the original stays
  } else {
    if (suffix) bb_xrename(name, (std::string(name) + suffix).c_str());
    bb_xrename(tmp, name);
  }
  s->tmp_name = nullptr;
  bb_free(tmp);
  sed_reset_ranges(s);
}

}  // namespace

int sed_main(int argc, char **argv) {
  (void)argc;
  if (argv[1] && strcmp(argv[1], "--version") == 0) {
    qx_fputs_nl("This is not GNU sed version 4.0", qx_stdout);
    qx_fflush(qx_stdout);
    return 0;
  }
  char *opt_i = nullptr;
  bb_llist_t *opt_e = nullptr, *opt_f = nullptr;
  int nquiet = 0;
  uint32_t opts = bb_getopt_flags_long(argv, kSedOpts, kSedLongOpts, &opt_i, &opt_e, &opt_f, &nquiet);

  state_ptr st(sed_state_new(nullptr));
  if (!st) bb_die_oom();
  sed_state_t *s = st.get();
  s->quiet += nquiet;
  if (opts & OPT_i) bb_die_hook = keep_temp_files;

  for (bb_llist_t *e = opt_e; e; e = e->next) sed_add_cmd_block(s, e->data);
  for (bb_llist_t *f = opt_f; f; f = f->next) add_script_file(s, f->data);
  argv += optind;
  if (!(opts & (OPT_e | OPT_f))) {
    if (*argv == nullptr) bb_show_usage();
    sed_add_cmd_block(s, *argv++);
  }
  sed_add_cmd(s, "");
  sed_check_blocks(s);

  if (*argv == nullptr) {
    if (opts & OPT_i) bb_error_msg_and_die("%s requires an argument", "-i");
    s->input_list.assign(1, bb_msg_standard_input);
  } else {
    for (char **a = argv; *a; a++) s->input_list.push_back(*a);
  }
  if (!(opts & OPT_i)) {
    s->current_input = 0;
    s->last_input = (int)s->input_list.size() - 1;
    sed_process_files(s);
  } else {
    std::vector<const char *> files = s->input_list;
    for (const char *name : files) {
      if (s->quit) break;
      edit_in_place(s, name, opt_i);
    }
  }
  if (qx_fflush(qx_stdout) != 0) write_error(s);
  for (sed_wfile_t *w = s->wfiles; w; w = w->next)
    if (w->stream && qx_fflush(w->stream) != 0) write_error(s);
  return s->exit_code;
}
