// The tests' one recorder of log calls: every call made while a LogHook lives,
// as the logger's hook sees it (before any level filter).
#pragma once
#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "liblog/log2.h"

// One log call. Two calls are equal when level, tag, place and text are.
struct LogCall {
  int level;  // flags & LOG_LEVEL_MASK
  std::string tag, file;
  int line;
  std::string func, text;
  int flags = 0;  // the whole flag word
  int os_errno = 0;
  bool operator==(const LogCall &o) const {
    return level == o.level && tag == o.tag && file == o.file && line == o.line && func == o.func && text == o.text;
  }
  friend std::ostream &operator<<(std::ostream &o, const LogCall &c) {
    return o << "{" << c.level << ", " << c.tag << ", " << c.file << ":" << c.line << " " << c.func << ", \""
             << c.text << "\"}";
  }
};

inline std::vector<LogCall> g_log_calls;

inline int RecordLogCall(int flags, const char *tag, const char *file, int line, const char *func, int os_errno,
                         const char *fmt, va_list ap) {
  char buf[8192];
  vsnprintf(buf, sizeof buf, fmt, ap);
  g_log_calls.push_back({flags & LOG_LEVEL_MASK, tag ? tag : "", file ? file : "", line, func ? func : "", buf,
                         flags, os_errno});
  return 0;
}

// Records the log calls of the default logger for one scope.
class LogHook {
 public:
  LogHook() {
    g_log_calls.clear();
    log2_set_hook(nullptr, RecordLogCall);
  }
  ~LogHook() { log2_set_hook(nullptr, nullptr); }
  LogHook(const LogHook &) = delete;
  LogHook &operator=(const LogHook &) = delete;

  const std::vector<LogCall> &calls() const { return g_log_calls; }
  // A call at the level with the tag whose text holds part.
  bool Has(int level, const std::string &tag, const std::string &part) const {
    for (auto &c : g_log_calls)
      if (c.level == level && c.tag == tag && c.text.find(part) != std::string::npos) return true;
    return false;
  }
};
