// Test helpers for the logger: capture of the standard error into a string,
// and a logger whose lines are collected by its sinks.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "liblog/log2.h"

// Redirects descriptor 2 into a temporary file for one scope.
class StderrCapture {
 public:
  StderrCapture() {
    fflush(stderr);
    char path[] = "/tmp/qxlogXXXXXX";
    fd_ = mkstemp(path);
    unlink(path);
    saved_ = dup(2);
    dup2(fd_, 2);
  }
  ~StderrCapture() { Restore(); }
  std::string Text() {
    Restore();
    std::string out;
    char buf[4096];
    lseek(fd_, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) out.append(buf, (size_t)n);
    return out;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  int fd_ = -1;
  int saved_ = -1;
};

// Lines that reached the sinks of the logger under test.
struct SinkLine {
  int level;
  std::string tag, text;
};
inline std::vector<SinkLine> g_sink_lines;

inline void CollectSink(int level, const char *tag, const char *text, int len) {
  g_sink_lines.push_back({level, tag ? tag : "", std::string(text, (size_t)len)});
}

// A new logger at level verb with its console off and both sinks collecting.
inline log2_t *NewCollectingLogger(unsigned flags = 0) {
  g_sink_lines.clear();
  log2_t *l = log2_new();
  int off = 0, level = LOG_LV_VERB;
  log2_ioctl(l, LOG_CTL_SHELL_ON, &off, sizeof off);
  log2_ioctl(l, LOG_CTL_LEVEL, &level, sizeof level);
  log2_ioctl(l, LOG_CTL_FLAGS, &flags, sizeof flags);
  log2_ioctl(l, LOG_CTL_SINK_HI, reinterpret_cast<const void *>(&CollectSink), 0);
  log2_ioctl(l, LOG_CTL_SINK_LO, reinterpret_cast<const void *>(&CollectSink), 0);
  return l;
}
