// The standard output of the file utilities: one large buffer written to
// qx_stdout in big blocks; a failed write ends the run with its error text.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

class fu_out {
 public:
  fu_out() : buf_(std::make_unique_for_overwrite<char[]>(kSize)) {}
  ~fu_out() {
    if (used_) qx_fwrite(buf_.get(), 1, used_, qx_stdout);  // leaving by a death: keep what was made
  }
  fu_out(const fu_out &) = delete;
  fu_out &operator=(const fu_out &) = delete;

  void put(const char *s, size_t n) {
    if (n > kSize - used_) {
      flush_buffer();
      if (n > kSize) return write(s, n);
    }
    memcpy(buf_.get() + used_, s, n);
    used_ += n;
  }
  void put(const char *s) { put(s, strlen(s)); }
  void put(char c) {
    if (used_ == kSize) flush_buffer();
    buf_[used_++] = c;
  }
  void blanks(int n) {
    for (; n > 0; n--) put(' ');
  }
  // The formatted length.
  int printf(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (kSize - used_ < 512) flush_buffer();
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf_.get() + used_, kSize - used_, fmt, ap);
    va_end(ap);
    if (n < 0) return 0;
    if ((size_t)n >= kSize - used_) {  // longer than the room left: format into the heap
      auto big = std::make_unique_for_overwrite<char[]>((size_t)n + 1);
      va_start(ap, fmt);
      vsnprintf(big.get(), (size_t)n + 1, fmt, ap);
      va_end(ap);
      put(big.get(), (size_t)n);
    } else {
      used_ += (size_t)n;
    }
    return n;
  }
  // Everything out to the stream and the stream flushed, before a message
  // on the standard error or at the end of the run.
  void flush() {
    flush_buffer();
    if (qx_fflush(qx_stdout) != 0) bb_simple_perror_msg_and_die("standard output");
  }

 private:
  static constexpr size_t kSize = 128 * 1024;
  void flush_buffer() {
    size_t n = used_;
    used_ = 0;
    write(buf_.get(), n);
  }
  void write(const char *s, size_t n) {
    if (n && qx_fwrite(s, 1, n, qx_stdout) != n) bb_simple_perror_msg_and_die("standard output");
  }
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
};
