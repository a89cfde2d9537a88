// split: cuts its input into files of N lines or N bytes named PREFIX plus a
// suffix of letters ("xaa", "xab" ...), written in large blocks.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "applets/coreutils/coreutils.h"
#include "applets/coreutils/same_file.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_num.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_fd.h"

namespace {

inline constexpr char kSplitOpts[] = "^l:b:a:+\0?2";
enum : uint32_t {
  SPLIT_LINES = bb_opt_bit(kSplitOpts, 'l'),
  SPLIT_BYTES = bb_opt_bit(kSplitOpts, 'b'),
  SPLIT_SUFFIX = bb_opt_bit(kSplitOpts, 'a'),
};

constexpr bb_suffix_t kSizeSuffixes[] = {
    {"b", 512}, {"k", 1024}, {"m", 1048576}, {"g", 1073741824}, {"", 0},
};

// The output files in turn; the one being written is closed on every way out.
class split_out {
 public:
  split_out(std::string prefix, int suffix_len, const input_guard &guard)
      : name_(std::move(prefix)), at_(name_.size()), guard_(guard) {
    name_.append((size_t)suffix_len, 'a');
  }
  split_out(const split_out &) = delete;
  split_out &operator=(const split_out &) = delete;
  ~split_out() { close(); }

  // Creates the next file; ends the applet when no name is left.
  void next() {
    if (exhausted_) bb_simple_error_msg_and_die("suffixes exhausted");
    close();
    guard_.check(name_.c_str());  // truncating the input would lose what is not read yet
    fd_ = bb_xopen(name_.c_str(), OS_O_WRONLY | OS_O_CREAT | OS_O_TRUNC);
    exhausted_ = !advance();
  }
  void write(const char *p, size_t n) { bb_xwrite(fd_, p, n); }
  void close() {
    if (fd_ >= 0) os_fd_close(fd_);
    fd_ = -1;
  }

 private:
  // The last letter moves on; a "z" becomes "a" and carries to the letter
  // before. False when every letter was "z".
  bool advance() {
    for (size_t i = name_.size(); i > at_; i--) {
      char &c = name_[i - 1];
      if (c != 'z') {
        c++;
        return true;
      }
      c = 'a';
    }
    return false;
  }
  std::string name_;
  size_t at_;  // where the suffix starts
  const input_guard &guard_;
  int fd_ = -1;
  bool exhausted_ = false;
};

}  // namespace

int split_main(int argc, char **argv) {
  (void)argc;
  char *lines_arg = nullptr, *bytes_arg = nullptr;
  int suffix_len = 2;
  uint32_t opts = bb_getopt_flags(argv, kSplitOpts, &lines_arg, &bytes_arg, &suffix_len);
  argv += optind;
  uint64_t count = 1000;
  if (opts & SPLIT_LINES) count = bb_xatoull_range(lines_arg, 0, INT64_MAX);
  const bool by_bytes = (opts & SPLIT_BYTES) != 0;
  if (by_bytes) count = bb_xatoull_sfx(bytes_arg, kSizeSuffixes);
  // A count of 0 would never fill a file: everything goes into the first.
  if (count == 0) count = UINT64_MAX;

  const char *input = "-";
  int in = 0;
  if (argv[0] != nullptr) {
    input = argv[0];
    if (strcmp(input, "-") != 0) in = bb_xopen(input, OS_O_RDONLY);
  }
  std::string prefix = argv[0] && argv[1] ? argv[1] : "x";
  if (prefix.size() + (size_t)suffix_len > 255) bb_simple_error_msg_and_die("suffix too long");

  input_guard guard(in);
  split_out out(prefix, suffix_len, guard);
  constexpr size_t kBlock = 256 * 1024;
  auto buf = std::make_unique_for_overwrite<char[]>(kBlock);
  uint64_t remaining = 0;  // lines or bytes still due in the current file
  ssize_t n;
  while ((n = bb_safe_read(in, buf.get(), kBlock)) > 0) {
    const char *p = buf.get(), *end = p + n;
    while (p < end) {
      if (remaining == 0) {
        out.next();
        remaining = count;
      }
      size_t piece;
      if (by_bytes) {
        piece = (size_t)(end - p) < remaining ? (size_t)(end - p) : (size_t)remaining;
        remaining -= piece;
      } else {
        // As many whole lines as the file still takes, in one write.
        const char *q = p;
        while (remaining > 0 && q < end) {
          auto *lf = static_cast<const char *>(memchr(q, '\n', (size_t)(end - q)));
          if (lf == nullptr) {
            q = end;
            break;
          }
          q = lf + 1;
          remaining--;
        }
        piece = (size_t)(q - p);
      }
      out.write(p, piece);
      p += piece;
    }
  }
  if (n < 0) bb_simple_perror_msg_and_die(input);
  out.close();
  return 0;
}
