// The input guard of split and uniq: an output file about to be created
// (and truncated) must not be the regular file the applet is reading.
#pragma once
#include <cstdint>

class input_guard {
 public:
  // Notes the file behind descriptor fd of the portable table, when it is a
  // regular file (a pipe or terminal cannot be overwritten by a name).
  explicit input_guard(int fd);
  // Ends the applet with "'PATH' would overwrite input" when path names
  // that file; a path that does not exist yet is always fine.
  void check(const char *path) const;

 private:
  bool regular_ = false;
  uint64_t dev_ = 0, ino_ = 0;
};
