// A file replaced whole: new contents go to a temporary name beside it that
// is renamed over it only once every byte was written and the close worked.
#pragma once
#include <cstddef>
#include <string>

// What a replacement keeps and how strict it is.
enum : unsigned {
  // An existing file's mode and owner pass to the new one (where the owner
  // cannot be given away, the set-id bits are dropped).
  OS_REPLACE_KEEP_ATTR = 1,
  // Only ever through a temporary: a regular file is never written in place
  // (when its directory takes no new name the write fails) and no missing
  // parent directory is made. Devices and pipes are still written in place.
  OS_REPLACE_TEMP_ONLY = 2,
  // The contents reach the disk (fsync) before the rename.
  OS_REPLACE_SYNC = 4,
  // A file that did not exist is made readable and writable by its owner only.
  OS_REPLACE_PRIVATE = 8,
};

// One replacing write. Special files (devices, pipes) are written in place,
// as is (without OS_REPLACE_TEMP_ONLY) a file whose directory takes no new
// names; a link is followed, so its target gets the contents and the link
// stays. The destructor abandons a write that was not committed: the old
// file stays whole and no temporary is left. Calls return false with errno.
class os_replace_t {
 public:
  os_replace_t() = default;
  os_replace_t(const os_replace_t &) = delete;
  os_replace_t &operator=(const os_replace_t &) = delete;
  ~os_replace_t() { abort(); }

  bool open(const char *path, unsigned flags);
  // The descriptor that the contents go to (valid between open and commit).
  int fd() const { return fd_; }
  bool write(const void *data, size_t len);
  bool commit();
  void abort();

 private:
  bool open_in_place(int extra);
  bool open_temp(unsigned mode);
  bool fail_temp();

  int fd_ = -1;
  unsigned flags_ = 0;
  std::string target_;
  std::string temp_;
};
