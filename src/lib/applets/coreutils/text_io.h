// Input and output of the text applets: a reusable line buffer over a qxfile
// stream, and an output block handed on whole to a stream or a descriptor.
#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

struct qxfile_t;

// A failed or short write ends the applet with "write error" (or "short
// write") and the error text. Whoever prints a message flushes first, so data
// and messages keep their order; nothing is written on destruction (a run
// that dies has reported why).
class text_out {
 public:
  static constexpr size_t kSize = 256 * 1024;
  // A stream on a terminal gets every line as it is complete (line_end).
  explicit text_out(qxfile_t *stream);
  explicit text_out(int fd) : stream_(nullptr), fd_(fd), buf_(std::make_unique_for_overwrite<char[]>(kSize)) {}
  text_out(const text_out &) = delete;
  text_out &operator=(const text_out &) = delete;

  void put(const char *s, size_t n) {
    if (n > kSize - used_) {
      flush();
      if (n >= kSize) {
        write(s, n);
        return;
      }
    }
    memcpy(buf_.get() + used_, s, n);
    used_ += n;
  }
  void put(char c) {
    if (used_ == kSize) flush();
    buf_[used_++] = c;
  }
  // Room for n bytes (n at most kSize) at the end; commit says how many were used.
  char *room(size_t n) {
    if (n > kSize - used_) flush();
    return buf_.get() + used_;
  }
  void commit(size_t n) { used_ += n; }
  void flush() {
    write(buf_.get(), used_);
    used_ = 0;
  }
  // After each output line: a terminal sees it at once.
  void line_end() {
    if (to_terminal_) flush_stream();
  }

 private:
  void write(const char *s, size_t n);
  void flush_stream();
  qxfile_t *stream_;
  bool to_terminal_ = false;
  int fd_;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
};

// One line at a time into a buffer that is reused and freed on every way out.
class text_line {
 public:
  text_line() = default;
  text_line(const text_line &) = delete;
  text_line &operator=(const text_line &) = delete;
  ~text_line();
  // The next line without its line feed; its text ends at its first NUL
  // byte, as the applets handle lines as C strings. False at end of input
  // (or on a read error, which the stream's error flag shows).
  bool read(qxfile_t *f);
  char *text() { return p_; }
  size_t len() const { return len_; }
  void swap(text_line &o) {
    std::swap(p_, o.p_);
    std::swap(cap_, o.cap_);
    std::swap(len_, o.len_);
  }

 private:
  char *p_ = nullptr;
  size_t cap_ = 0, len_ = 0;
};
