// Test helpers for the dump engine: the platform pieces it stands on, capture
// of descriptors 1 and 2, temporary input files, and a way to run a body in
// the applet runner's frame (so that fatal errors come back as a status).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"
#include "liblog/log2.h"

// Redirects one descriptor into a temporary file for one scope.
class FdCapture {
 public:
  explicit FdCapture(int fd) : fd_(fd) {
    qx_fflush(nullptr);
    char path[] = "/tmp/qxdumpXXXXXX";
    tmp_ = mkstemp(path);
    unlink(path);
    saved_ = dup(fd_);
    dup2(tmp_, fd_);
  }
  ~FdCapture() {
    Restore();
    close(tmp_);
  }
  std::string Text() {
    Restore();
    std::string out;
    char buf[4096];
    lseek(tmp_, 0, SEEK_SET);
    for (ssize_t n; (n = read(tmp_, buf, sizeof buf)) > 0;) out.append(buf, (size_t)n);
    return out;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    qx_fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  int fd_, tmp_ = -1, saved_ = -1;
};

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

class DumpEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qxfile_init();
    int off = 0;
    log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &off, sizeof off);
    applets_init();
  }
  void TearDown() override { applets_exit(); }
};
