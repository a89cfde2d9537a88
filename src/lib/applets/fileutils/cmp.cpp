// The cmp applet: two inputs compared byte by byte (read in large blocks),
// reporting the first difference, every difference (-l) or only the status
// (-s); 0 equal, 1 different, 2 trouble.
#include <algorithm>
#include <cstring>
#include <memory>

#include "applets/fileutils/fileutils.h"
#include "applets/fileutils/fu_out.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

inline constexpr char kCmpOpts[] = "^+sln:+\0-1:?2:l--s:s--l";
enum : uint32_t {
  CMP_S = bb_opt_bit(kCmpOpts, 's'),
  CMP_L = bb_opt_bit(kCmpOpts, 'l'),
  CMP_N = bb_opt_bit(kCmpOpts, 'n'),
};
constexpr char kCmpLongOpts[] = "bytes\0\x01n\0";

// One input read in blocks; byte() is the next byte or -1 at the end.
class cmp_input {
 public:
  explicit cmp_input(qxfile_t *f) : f_(f), buf_(std::make_unique_for_overwrite<unsigned char[]>(kSize)) {}
  ~cmp_input() { bb_fclose_nonstdin(f_); }
  cmp_input(const cmp_input &) = delete;
  cmp_input &operator=(const cmp_input &) = delete;
  // The bytes ready without reading (reading more when none are), 0 at the end.
  size_t ready() {
    if (pos_ == len_ && !eof_) {
      pos_ = 0;
      len_ = qx_fread(buf_.get(), 1, kSize, f_);
      if (len_ == 0) eof_ = true;
    }
    return len_ - pos_;
  }
  const unsigned char *data() const { return buf_.get() + pos_; }
  void skip(size_t n) { pos_ += n; }
  qxfile_t *stream() const { return f_; }

 private:
  static constexpr size_t kSize = 256 * 1024;
  qxfile_t *f_;
  std::unique_ptr<unsigned char[]> buf_;
  size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
};

// Messages go to descriptor 2 again when the opening is over, however it ends.
struct log_mode_restore {
  bool active;
  ~log_mode_restore() {
    if (active) bb_log_mode = 1;
  }
};

}  // namespace

int cmp_main(int argc, char **argv) {
  (void)argc;
  bb_exit_code = 2;  // a bad option or an unreadable input is trouble, not a difference
  int limit = -1;
  uint32_t opts = bb_getopt_flags_long(argv, kCmpOpts, kCmpLongOpts, &limit);
  argv += optind;
  const char *name1 = argv[0];
  const char *name2 = argv[1] ? argv[1] : "-";
  const bool quiet = opts & CMP_S, list = opts & CMP_L;
  std::unique_ptr<cmp_input> in1, in2;
  {
    log_mode_restore restore{quiet};
    if (quiet) bb_log_mode &= (uint8_t)~1u;
    in1 = std::make_unique<cmp_input>(bb_xfopen_stdin(name1));
    in2 = std::make_unique<cmp_input>(bb_xfopen_stdin(name2));
  }
  if (in1->stream() == qx_stdin && in2->stream() == qx_stdin) bb_flush_stdout_and_exit(0);

  fu_out out;
  bool differ = false;
  unsigned long long pos = 0;
  unsigned line = 1;
  unsigned long long left = opts & CMP_N ? (unsigned long long)limit : ~0ull;
  const bool count_lines = !quiet && !list;
  while (left > 0) {
    size_t n1 = in1->ready(), n2 = in2->ready();
    size_t n = std::min<unsigned long long>(std::min(n1, n2), left);
    if (n > 0) {
      const unsigned char *a = in1->data(), *b = in2->data();
      size_t same = 0;
      if (memcmp(a, b, n) == 0) {
        same = n;
      } else {
        while (a[same] == b[same]) same++;
      }
      if (count_lines)
        for (const unsigned char *p = a, *end = a + same; (p = (const unsigned char *)memchr(p, '\n', (size_t)(end - p)));
             p++)
          line++;
      pos += same;
      left -= same;
      in1->skip(same);
      in2->skip(same);
      if (same == n) continue;
      // A differing byte.
      pos++;
      left--;
      int c1 = a[same], c2 = b[same];
      in1->skip(1);
      in2->skip(1);
      differ = true;
      if (quiet) break;
      if (list) {
        out.printf("%llu %3o %3o\n", pos, (unsigned)c1, (unsigned)c2);
        continue;
      }
      out.printf("%s %s differ: char %llu, line %u\n", name1, name2, pos, line);
      break;
    }
    if (n1 == 0 && n2 == 0) break;  // both ended together
    // One input has ended while the other goes on.
    pos++;
    cmp_input &ended = n2 == 0 ? *in2 : *in1;
    const char *ended_name = n2 == 0 ? name2 : name1;
    bb_die_if_ferror(ended.stream(), ended_name);
    differ = true;
    if (quiet) break;
    out.flush();
    bb_flush_all();
    qx_fprintf(qx_stderr, "cmp: EOF on %s\n", ended_name);
    qx_fflush(qx_stderr);
    break;
  }
  bb_die_if_ferror(in1->stream(), name1);
  bb_die_if_ferror(in2->stream(), name2);
  out.flush();
  bb_flush_stdout_and_exit(differ ? 1 : 0);
}
