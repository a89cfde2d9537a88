// Whole-file writes and copies that never leave a cut file in place of a good
// one: new contents go to a temporary name beside the file and are renamed
// over it only when every byte was written and the close succeeded.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_fs.h"
#include "libpal/os/posix/os_fs_replace.h"

namespace {

// write may accept fewer bytes than asked, so the loop moves on by what was taken: 100 bytes of
// which 60 are accepted leave 40 for the next call.
bool write_all(int fd, const void *data, size_t len) {
  const char *p = static_cast<const char *>(data);
  while (len > 0) {
    ssize_t r = write(fd, p, len);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress is turned into EIO; otherwise the loop would never end.
    if (r == 0) {
      errno = EIO;
      return false;
    }
    p += r;
    len -= (size_t)r;
  }
  return true;
}

}  // namespace

// Chooses between a temporary beside the target and writing in place. path must not be null;
// os_file_write_opt and os_file_copy check that before calling.
bool os_replace_t::open(const char *path, unsigned flags) {
  // Ends a write still open on this object before its state is reused.
  abort();
  flags_ = flags;
  target_ = path;
  struct stat st;
  // Renaming over a link would replace the link itself. Resolving it first makes the real file the
  // target and also puts the temporary in the real file's directory, where the rename stays within
  // one directory.
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char *real = realpath(path, nullptr)) {
      target_ = real;
      free(real);
    } else if (!(flags & OS_REPLACE_TEMP_ONLY)) {
      return open_in_place(O_CREAT);  // a dangling link: its target is made
    }
  }
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // A rename would put a regular file where the device or pipe was, so these are opened directly.
  if (exists && !S_ISREG(st.st_mode)) return open_in_place(0);
  // A file the caller may not write stays as it is, as with an open for writing.
  if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return false;
  if (!exists && !(flags & OS_REPLACE_TEMP_ONLY)) os_mkdirs_parent(target_.c_str());
  if (open_temp(!exists && (flags & OS_REPLACE_PRIVATE) ? 0600 : 0666)) {
    if (exists && (flags & OS_REPLACE_KEEP_ATTR)) {
      // The open applied the umask to the mode; setting it again gives the new file the old one's
      // exact permissions.
      fchmod(fd_, st.st_mode & 07777);
      // When the owner cannot be passed on, the set-id bits would act for the caller's ids instead
      // of the old owner's, so 04755 becomes 0755.
      if (st.st_uid != geteuid() || st.st_gid != getegid())
        if (fchown(fd_, st.st_uid, st.st_gid) != 0) fchmod(fd_, st.st_mode & 0777);
    }
    return true;
  }
  // errno still comes from open_temp here. The directory refused a new name, but the file itself
  // passed the write test above.
  if (exists && !(flags & OS_REPLACE_TEMP_ONLY) && (errno == EACCES || errno == EPERM)) return open_in_place(0);
  return false;
}

// Length 0 never reaches write_all, so a null data pointer is allowed with it.
bool os_replace_t::write(const void *data, size_t len) { return len == 0 || write_all(fd_, data, len); }

bool os_replace_t::commit() {
  int fd = fd_;
  // Cleared before the close so that a later abort, also from the destructor, cannot close the
  // same number twice.
  fd_ = -1;
  // The sync comes before the rename so that the target's name does not come to point at contents
  // that are not yet on disk.
  if ((flags_ & OS_REPLACE_SYNC) && !temp_.empty() && fsync(fd) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return fail_temp();
  }
  // Some file systems report a write error only at close, so the rename waits for its result.
  if (close(fd) != 0) return fail_temp();
  if (!temp_.empty()) {
    if (rename(temp_.c_str(), target_.c_str()) != 0) return fail_temp();
    // After the rename the temporary name no longer belongs to this object and must not be
    // unlinked by abort.
    temp_.clear();
  }
  return true;
}

void os_replace_t::abort() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  fail_temp();
}

bool os_replace_t::open_in_place(int extra) {
  fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | extra, 0666);
  return fd_ >= 0;
}

// A fresh name in the target's directory; mode (0666 unless private) less
// the umask, as a newly created file would get.
bool os_replace_t::open_temp(unsigned mode) {
  size_t sep = target_.rfind('/');
  std::string dir = sep == std::string::npos ? std::string() : target_.substr(0, sep + 1);
  // The base is cut to 200 bytes, so with two dots and eight hex digits the name has at most 210.
  // For "/etc/app.conf" a result looks like "/etc/.app.conf.1a2b3c4d".
  std::string base = target_.substr(sep == std::string::npos ? 0 : sep + 1).substr(0, 200);
  for (int tries = 0; tries < 64; tries++) {
    unsigned r = 0;
    // Without random bytes the process id gives the number, and adding tries makes the next
    // attempt use a different name.
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r) r = (unsigned)getpid() * 2654435761u + tries;
    char suffix[16];
    snprintf(suffix, sizeof suffix, ".%08x", r);
    std::string name = dir + "." + base + suffix;
    // O_EXCL refuses a name that exists, even as a link, so no other file is opened by accident.
    // Only that collision is worth another try.
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      temp_ = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Always returns false, so that callers can clean up and report failure in one statement, with
// errno as it was before the unlink.
bool os_replace_t::fail_temp() {
  if (!temp_.empty()) {
    int saved = errno;
    unlink(temp_.c_str());
    temp_.clear();
    errno = saved;
  }
  return false;
}

int os_file_write_buf(const char *path, const void *data, size_t len) {
  return os_file_write_opt(path, data, len, OS_REPLACE_KEEP_ATTR);
}

int os_file_write_opt(const char *path, const void *data, size_t len, unsigned flags) {
  if (path == nullptr || (data == nullptr && len != 0)) {
    errno = EINVAL;
    return -1;
  }
  os_replace_t out;
  // Stops at the first step that fails; the destructor of out then removes the temporary.
  if (!out.open(path, flags) || !out.write(data, len) || !out.commit()) return -1;
  return 0;
}

int os_file_write_str(const char *path, const char *text) {
  if (text == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return os_file_write_buf(path, text, strlen(text));
}

int os_file_copy(const char *src, const char *dst) {
  if (src == nullptr || dst == nullptr) {
    errno = EINVAL;
    return -1;
  }
  int in = open(src, O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  struct stat sst, dstat;
  std::string to = dst;
  // A source "a/b.txt" with the destination "out/" is copied to "out/b.txt".
  if (!to.empty() && (to.back() == '/' || to.back() == '\\')) {
    const char *name = src + strlen(src);
    while (name > src && name[-1] != '/' && name[-1] != '\\') name--;
    to += name;
  }
  int rc = -1;
  if (fstat(in, &sst) != 0) {
    // nothing to copy from
  } else if (stat(to.c_str(), &dstat) == 0 && dstat.st_dev == sst.st_dev && dstat.st_ino == sst.st_ino) {
    errno = EINVAL;  // a copy onto itself would empty the source
  } else {
    os_replace_t out;
    if (out.open(to.c_str(), OS_REPLACE_KEEP_ATTR)) {
      static constexpr size_t kBlock = 1 << 16;
      std::unique_ptr<char[]> buf(new char[kBlock]);
      bool ok = true;
      for (;;) {
        ssize_t r = read(in, buf.get(), kBlock);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
          // 0 is the end of the file and a negative result a read error. After an error nothing is
          // committed, and out drops its temporary when the block ends.
          ok = r == 0;
          break;
        }
        if (!out.write(buf.get(), (size_t)r)) {
          ok = false;
          break;
        }
      }
      if (ok && out.commit()) rc = 0;
    }
  }
  int saved = errno;
  close(in);
  errno = saved;
  return rc;
}
