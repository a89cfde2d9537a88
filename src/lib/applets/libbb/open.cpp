// Opening files for the applets: descriptors of the portable table and
// qxfile streams, in fatal, warning and standard-input forms. Streams are
// opened as binary so that CR bytes reach the applets unchanged.
#include <cerrno>
#include <cstring>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_fd.h"
#include "libpal/vfile/qxfile.h"

// Turns a path into a descriptor or a stream, with "-" or this very array standing for standard
// input, which gives descriptor 0 or qx_stdin without opening anything. The stream openers pass
// their mode through binary_mode first. bb_fclose_nonstdin is the matching close for streams that
// may be standard input.
const char bb_msg_standard_input[] = "standard input";

static bool is_stdin_name(const char *path) {
  // The array is recognised by its address, so a file that happens to be named "standard input"
  // can still be opened.
  return path == bb_msg_standard_input || (path[0] == '-' && path[1] == '\0');
}

int bb_open_or_warn(const char *path, uint32_t portable_flags) {
  int fd = os_fd_open(path, portable_flags);
  if (fd < 0) bb_perror_msg("can't open '%s'", path);
  return fd;
}

int bb_xopen(const char *path, uint32_t portable_flags) {
  int fd = os_fd_open(path, portable_flags);
  if (fd < 0) bb_perror_msg_and_die("can't open '%s'", path);
  return fd;
}

int bb_open_or_warn_stdin(const char *path) {
  return is_stdin_name(path) ? 0 : bb_open_or_warn(path, OS_O_RDONLY);
}

int bb_xopen_stdin(const char *path) { return is_stdin_name(path) ? 0 : bb_xopen(path, OS_O_RDONLY); }

// The mode with "b" after its first letter unless it has one already.
class binary_mode {
 public:
  explicit binary_mode(const char *mode) {
    size_t n = strlen(mode);
    // The copy needs n letters, the added "b" and a NUL, so modes of up to 14 letters fit; the
    // others are passed on as they are.
    if (strchr(mode, 'b') != nullptr || n == 0 || n + 2 > sizeof m_) {
      p_ = mode;
      return;
    }
    m_[0] = mode[0];
    m_[1] = 'b';
    // For "r+", n is 2: "+" and its NUL land behind "rb", giving "rb+".
    memcpy(m_ + 2, mode + 1, n);  // the rest and its NUL
    p_ = m_;
  }
  const char *get() const { return p_; }

 private:
  char m_[16];
  // Points into m_ or at the caller's string, so it is good only while both exist.
  const char *p_;
};

static qxfile_t *open_stream(const char *path, const char *mode) {
  // The temporary lives until qx_fopen has returned, which keeps its text valid for the call.
  return qx_fopen(path, binary_mode(mode).get());
}

qxfile_t *bb_fopen_or_warn(const char *path, const char *mode) {
  qxfile_t *f = open_stream(path, mode);
  if (f == nullptr) bb_simple_perror_msg(path);
  return f;
}

qxfile_t *bb_fopen_or_warn_stdin(const char *path) {
  return is_stdin_name(path) ? qx_stdin : bb_fopen_or_warn(path, "r");
}

qxfile_t *bb_xfopen_stdin(const char *path) {
  qxfile_t *f = bb_fopen_or_warn_stdin(path);
  if (f == nullptr) bb_die();  // the report is printed already
  return f;
}

qxfile_t *bb_xfopen(const char *path, const char *mode) {
  qxfile_t *f = open_stream(path, mode);
  if (f == nullptr) bb_perror_msg_and_die("can't open '%s'", path);
  return f;
}

qxfile_t *bb_xfopen_for_read(const char *path) { return bb_xfopen(path, "r"); }
qxfile_t *bb_xfopen_for_write(const char *path) { return bb_xfopen(path, "w"); }
// Unlike the x forms, these two hand back null without any message.
qxfile_t *bb_fopen_for_read(const char *path) { return open_stream(path, "r"); }
qxfile_t *bb_fopen_for_write(const char *path) { return open_stream(path, "w"); }

FILE *bb_xfdopen(int os_fd, int write) {
  FILE *f = fdopen(os_fd, write ? "w" : "r");
  if (f == nullptr) bb_die_oom();
  return f;
}

int bb_fclose_nonstdin(qxfile_t *f) {
  // The error flag must be read before the close, which ends the stream's life.
  int err = qx_ferror(f) ? 1 : 0;
  if (err) errno = EIO;
  if (f != qx_stdin) qx_fclose(f);
  return err;
}

qxfile_t *bb_xfreopen(const char *path, const char *mode, qxfile_t *f) {
  qxfile_t *r = qx_freopen(path, binary_mode(mode).get(), f);
  if (r == nullptr) bb_simple_perror_msg_and_die("can't freopen file");
  return r;
}
