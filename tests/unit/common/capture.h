// The tests' one capture of a descriptor (the standard error by default):
// what the code under test writes there, the log call's console lines included.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "libpal/vfile/qxfile.h"

// Redirects one descriptor into an unnamed temporary file for one scope.
// Text() ends the capture (both stream layers are flushed first) and returns
// what came; the scope's end alone restores the descriptor.
class FdCapture {
 public:
  explicit FdCapture(int fd = 2) : fd_(fd) {
    Flush();
    char path[] = "/tmp/qxcapXXXXXX";
    tmp_ = mkstemp(path);
    unlink(path);
    saved_ = dup(fd_);
    dup2(tmp_, fd_);
  }
  ~FdCapture() {
    Restore();
    close(tmp_);
  }
  FdCapture(const FdCapture &) = delete;
  FdCapture &operator=(const FdCapture &) = delete;

  std::string Text() {
    Restore();
    std::string out;
    char buf[4096];
    lseek(tmp_, 0, SEEK_SET);
    for (ssize_t n; (n = read(tmp_, buf, sizeof buf)) > 0;) out.append(buf, (size_t)n);
    return out;
  }

 private:
  static void Flush() {
    qx_fflush(nullptr);
    fflush(nullptr);
  }
  void Restore() {
    if (saved_ < 0) return;
    Flush();
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  int fd_, tmp_ = -1, saved_ = -1;
};

// Runs f with the standard error captured and returns what was written there.
template <class F>
std::string Captured(F f) {
  FdCapture cap;
  f();
  return cap.Text();
}
