// Test helper: collects every log call (level, tag, formatted text and the
// OS error number passed along) while an instance lives.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "liblog/log2.h"

struct LoggedLine {
  int level;
  std::string tag, text;
  int os_errno;
};

inline std::vector<LoggedLine> g_logged;

inline int CollectLog(int flags, const char *tag, const char *, int, const char *, int os_errno, const char *fmt,
                      va_list ap) {
  char buf[8192];
  vsnprintf(buf, sizeof buf, fmt, ap);
  g_logged.push_back({flags, tag ? tag : "", buf, os_errno});
  return 0;
}

class LogHook {
 public:
  LogHook() {
    g_logged.clear();
    log2_set_hook(nullptr, CollectLog);
  }
  ~LogHook() { log2_set_hook(nullptr, nullptr); }
  const std::vector<LoggedLine> &Lines() const { return g_logged; }
};
