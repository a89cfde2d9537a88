// Test helpers for the logger: capture of the standard error into a string,
// and a logger whose lines are collected by its sinks.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/capture.h"
#include "liblog/log2.h"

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
