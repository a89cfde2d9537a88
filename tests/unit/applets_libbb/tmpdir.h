// A temporary directory for one test, removed with everything in it.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class TmpDir {
 public:
  TmpDir() {
    char t[] = "/tmp/qxbbdirXXXXXX";
    path_ = mkdtemp(t);
  }
  ~TmpDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    if (system(cmd.c_str()) != 0) perror("rm");
  }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }
  const std::string &path() const { return path_; }
  // Writes a file with the given bytes; its path.
  std::string Write(const std::string &name, const std::string &bytes) const {
    std::string p = *this / name;
    FILE *f = fopen(p.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return p;
  }

 private:
  std::string path_;
};
