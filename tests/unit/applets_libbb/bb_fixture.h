// Test helpers for the applets' library: the platform pieces it stands on,
// the shared descriptor capture and log recorder, and a way to run a test
// body as an applet.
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
#include "common/log_hook.h"
#include "liblog/log2.h"
#include "libpal/vfile/qxfile.h"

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
