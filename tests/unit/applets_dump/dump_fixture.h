// Test helpers for the dump engine: temporary input files and a way to run a
// body in the applet runner's frame (so that fatal errors come back as a
// status); descriptor capture and the start come from the library's fixture.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "applets_libbb/bb_fixture.h"

// A temporary directory for one test, removed with its files.
class TmpDir {
 public:
  TmpDir() {
    char t[] = "/tmp/qxdumpdirXXXXXX";
    path_ = mkdtemp(t);
  }
  ~TmpDir() {
    for (auto &f : files_) unlink(f.c_str());
    rmdir(path_.c_str());
  }
  // Writes a file with the given bytes; its path.
  std::string Write(const std::string &name, const std::string &bytes) {
    std::string p = path_ + "/" + name;
    FILE *f = fopen(p.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    files_.push_back(p);
    return p;
  }
  std::string Path(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Runs body as the applet "name" through the runner; its status.
inline std::function<int()> g_dump_body;
inline int DumpBodyMain(int, char **) { return g_dump_body(); }
inline int RunAsApplet(const char *name, std::function<int()> body) {
  std::string n = name;
  char *argv[] = {n.data(), nullptr};
  g_dump_body = std::move(body);
  return applet_run(DumpBodyMain, name, 1, argv);
}

// What one run printed and returned.
struct RunResult {
  int status;
  std::string out, err;
};

inline RunResult Capture(const char *name, std::function<int()> body) {
  FdCapture out(1), err(2);
  int st = RunAsApplet(name, std::move(body));
  std::string o = out.Text();
  return {st, o, err.Text()};
}

// The dump tests start the platform as the library tests do.
using DumpEnvironment = BbEnvironment;
