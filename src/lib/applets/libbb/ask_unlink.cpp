// The yes/no answer read from the standard input, and the overwrite prompt
// with the unlink of the destination that follows it.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "applets/libbb/bb_copy.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

// While the stream holds no buffered bytes, the answer is read one byte at a
// time, so that only its own line is taken from the standard input: the
// lines after it (the next commands of a piped session) stay unread.
struct unbuffered_while_empty {
  explicit unbuffered_while_empty(qxfile_t *f) : f_(f) {
    if (f_ && !(f_->rpos && f_->rpos < f_->rend)) {
      saved_ = f_->buf_size;
      f_->buf_size = 0;
      active_ = true;
    }
  }
  ~unbuffered_while_empty() {
    if (active_) f_->buf_size = saved_;
  }
  qxfile_t *f_;
  uint32_t saved_ = 0;
  bool active_ = false;
};

}  // namespace

bool bb_ask_yes() {
  bb_flush_all();
  qxfile_t *in = qx_stdin;
  if (in == nullptr) return false;
  int answer = 0;
  {
    unbuffered_while_empty unbuffered(in);
    for (int c; (c = qx_fgetc(in)) != EOF && c != '\n';)
      if (answer == 0 && c != ' ' && c != '\t') answer = c;
  }
  // An end of input answers this prompt only; later reads start afresh.
  if (qx_feof(in)) qx_clearerr(in);
  return answer == 'y' || answer == 'Y';
}

int bb_ask_and_unlink_at(int dirfd, const char *name, const char *shown, uint32_t flags) {
  int before = errno;  // the failure that brought the caller here
  if (flags & BB_COPY_INTERACTIVE) {
    qx_fprintf(qx_stderr, "%s: overwrite '%s'? ", bb_applet_name, shown);
    if (!bb_ask_yes()) return 0;
  }
  if (unlinkat(dirfd, name, 0) != 0) {
    errno = before;
    bb_perror_msg("can't create '%s'", shown);
    return -1;
  }
  if ((flags & BB_COPY_VERBOSE) && (flags & BB_COPY_UNLINK_DEST)) qx_fprintf(qx_stdout, "removed '%s'\n", shown);
  return 1;
}

int bb_ask_and_unlink(const char *dest, uint32_t flags) { return bb_ask_and_unlink_at(AT_FDCWD, dest, dest, flags); }
