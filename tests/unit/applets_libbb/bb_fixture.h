// Test helpers for the applets' library: the platform pieces it stands on,
// capture of descriptors 1 and 2 (common/capture.h), a log hook that records every call, and a
// way to run a test body as an applet.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "applets/libbb/libbb.h"
#include "common/capture.h"
#include "liblog/log2.h"
#include "libpal/vfile/qxfile.h"

// One log call as the hook saw it.
struct LogCall {
  int level;
  std::string tag, file;
  int line;
  std::string func, text;
  bool operator==(const LogCall &) const = default;
  friend std::ostream &operator<<(std::ostream &o, const LogCall &c) {
    return o << "{" << c.level << ", " << c.tag << ", " << c.file << ":" << c.line << " " << c.func << ", \""
             << c.text << "\"}";
  }
};
inline std::vector<LogCall> g_log_calls;

inline int RecordLog(int flags, const char *tag, const char *file, int line, const char *func, int,
                     const char *fmt, va_list ap) {
  char buf[8192];
  vsnprintf(buf, sizeof buf, fmt, ap);
  g_log_calls.push_back({flags & LOG_LEVEL_MASK, tag ? tag : "", file ? file : "", line, func ? func : "", buf});
  return 0;
}

// Records log calls for one scope.
class LogRecorder {
 public:
  LogRecorder() {
    g_log_calls.clear();
    log2_set_hook(nullptr, RecordLog);
  }
  ~LogRecorder() { log2_set_hook(nullptr, nullptr); }
  const std::vector<LogCall> &calls() const { return g_log_calls; }
};

// Runs body as the applet "name" with the given arguments (argv[0] = name).
inline std::function<int(int, char **)> g_body;
inline int BodyMain(int argc, char **argv) { return g_body(argc, argv); }
inline int RunApplet(const char *name, std::vector<std::string> args, std::function<int(int, char **)> body) {
  std::vector<std::string> words{name};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  g_body = std::move(body);
  return applet_run(BodyMain, name, (int)words.size(), argv.data());
}

// The start every test program needs: streams, the arena, a quiet console.
class BbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qxfile_init();
    int off = 0;
    log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &off, sizeof off);
    applets_init();
  }
  void TearDown() override { applets_exit(); }
};
