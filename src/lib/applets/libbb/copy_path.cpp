// Copying one path: files as data, directories recursively (stopping where a
// copy reaches itself), links and special files recreated, hard links kept.
// Every step works relative to the parent directory's descriptor.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "applets/libbb/bb_copy.h"
#include "applets/libbb/copy_fd_int.h"
#include "applets/libbb/dir_walk_int.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_stat.h"
#include "libpal/vfile/qxfile.h"

namespace {

// One end of a copy: name relative to directory descriptor dir, and the path
// that messages show.
struct place {
  int dir;
  const char *name;
  // A reference, so the string must outlive the place. It serves more than messages: make_link
  // writes the source path into symbolic links, and the inode table keeps destination paths for
  // later hard links.
  const std::string &path;
};

// Lets a mode reach the system call unmasked. The mask belongs to the whole process, so the scope
// should hold just the call that needs it.
struct umask_zero {
  mode_t old = umask(0);
  ~umask_zero() { umask(old); }
};

mode_t current_umask() {
  mode_t m = umask(0);
  umask(m);
  return m;
}

// Inode numbers are unique only within one device, so both must match.
bool same_inode(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

os_stat_t portable(const struct stat &st) {
  os_stat_t o;
  os_stat_from_native(&st, &o);
  return o;
}

void cant_preserve(const char *what, const std::string &dest) {
  bb_perror_msg("can't preserve %s of '%s'", what, dest.c_str());
}

// Step "preserve": both times to the source's modification time (whole
// seconds), then owner and group, then the mode (without the set-id bits
// when the owner could not be kept). Through the open descriptor when there
// is one, so nothing that replaced the name in between is touched.
void preserve(const struct stat &src, const place &dst, int fd) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = src.st_mtim.tv_sec;
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  // Without a descriptor the name is used, and a symbolic link there is not followed.
  int r = fd >= 0 ? futimens(fd, ts) : utimensat(dst.dir, dst.name, ts, AT_SYMLINK_NOFOLLOW);
  if (r != 0) cant_preserve("times", dst.path);
  mode_t mode = src.st_mode & 07777;
  r = fd >= 0 ? fchown(fd, src.st_uid, src.st_gid) : fchownat(dst.dir, dst.name, src.st_uid, src.st_gid, AT_SYMLINK_NOFOLLOW);
  if (r != 0) {
    // A set-id bit under another owner would grant that owner's rights: 04755 becomes 0755.
    mode &= ~(mode_t)(S_ISUID | S_ISGID);
    cant_preserve("ownership", dst.path);
  }
  // Comes after the ownership change, since changing the owner can clear the set-id bits.
  r = fd >= 0 ? fchmod(fd, mode) : fchmodat(dst.dir, dst.name, mode, 0);
  if (r != 0) cant_preserve("permissions", dst.path);
}

// The name beside dst.name (same directory) under which a replacement is
// written before it takes the destination's place.
std::string temp_name_beside(const char *name) {
  const char *slash = strrchr(name, '/');
  std::string s(name, slash ? (size_t)(slash - name + 1) : 0);
  unsigned char r[6];
  // Does not wait for the system's random pool; without it the name comes from process id and
  // time. A name already taken is caught by O_EXCL at the open, not here.
  if (getrandom(r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r)
    for (unsigned i = 0; i < sizeof r; i++) r[i] = (unsigned char)(getpid() * 31 + i * 7 + (unsigned)time(nullptr));
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  s += ".qxcp.";
  // 26 letters and 10 digits: byte 255 gives 255 % 36 = 3, the letter "d".
  for (unsigned char c : r) s += kDigits[c % 36];
  return s;
}

// Holds no state of its own; what is remembered between files sits in the inode table. copy()
// examines both ends and picks the method for the kind of file, and copy_dir calls copy() again
// for each entry. Results are 0 for done or skipped and negative for a failure already reported.
class copier {
 public:
  int copy(const place &src, const place &dst, uint32_t flags);

 private:
  int copy_dir(const place &src, const struct stat &ss, const place &dst, bool dst_exists, uint32_t flags,
               bool followed);
  int copy_data(const place &src, const struct stat &ss, const place &dst, uint32_t flags, bool followed);
  int copy_special(const place &src, const struct stat &ss, const place &dst, bool dst_exists, uint32_t flags);
  int make_link(const place &src, const place &dst, uint32_t flags);
  int link_again(const place &dst, uint32_t flags, const char *target);
};

int copier::copy(const place &src, const place &dst, uint32_t flags) {
  bool followed = flags & (BB_COPY_FOLLOW | BB_COPY_FOLLOW_TOP);
  struct stat ss, ds;
  if (fstatat(src.dir, src.name, &ss, followed ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    // A symbolic link may name something that does not exist, so a failed stat does not end the
    // link modes.
    if (flags & (BB_COPY_HARDLINK | BB_COPY_SYMLINK)) return make_link(src, dst, flags);
    bb_perror_msg("can't stat '%s'", src.path.c_str());
    return -1;
  }
  bool dst_exists = true;
  if (fstatat(dst.dir, dst.name, &ds, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      bb_perror_msg("can't stat '%s'", dst.path.c_str());
      return -1;
    }
    dst_exists = false;
  }
  if (dst_exists && same_inode(ss, ds)) {
    bb_error_msg("'%s' and '%s' are the same file", src.path.c_str(), dst.path.c_str());
    return -1;
  }
  if (dst_exists && (flags & BB_COPY_NO_CLOBBER)) return 0;

  if (S_ISDIR(ss.st_mode)) return copy_dir(src, ss, dst, dst_exists, flags, followed);

  if (dst_exists) {
    // Whole seconds are compared because preserve() drops fractions: a source at 100.9 has a
    // preserved copy at 100.0, which must count as up to date.
    if ((flags & BB_COPY_UPDATE) && ss.st_mtim.tv_sec <= ds.st_mtim.tv_sec) return 0;
    if (flags & BB_COPY_UNLINK_DEST) {
      errno = EEXIST;
      int r = bb_ask_and_unlink_at(dst.dir, dst.name, dst.path.c_str(), flags);
      // Any answer but 1 means the destination was not removed, and becomes the result of this
      // copy.
      if (r != 1) return r;
      dst_exists = false;
    }
  }
  if (flags & (BB_COPY_HARDLINK | BB_COPY_SYMLINK)) return make_link(src, dst, flags);

  bool as_data;
  bool link_check = false;
  if (flags & BB_COPY_RECURSE) {
    as_data = S_ISREG(ss.st_mode);
    // Under a recursive copy that follows links, files reached twice are copied twice instead of
    // being linked.
    link_check = as_data && !(flags & BB_COPY_FOLLOW);
  } else if (followed) {
    as_data = true;
  } else {
    as_data = !S_ISLNK(ss.st_mode);
    link_check = as_data;
  }
  if (!as_data) return copy_special(src, ss, dst, dst_exists, flags);
  if (link_check) {
    os_stat_t ps = portable(ss);
    const char *first = bb_inode_find(&ps);
    // Directories are recorded without a name, so a hit with an empty name offers nothing to link
    // to.
    if (first && *first) {
      // The recorded name is a destination path as the caller gave it, relative to the working
      // directory and not to dst.dir. The working directory must therefore stay the same during
      // the copy.
      if (linkat(AT_FDCWD, first, dst.dir, dst.name, 0) == 0) return 0;
      return link_again(dst, flags, first);
    }
    bb_inode_add(&ps, dst.path.c_str());
  }
  return copy_data(src, ss, dst, flags, followed);
}

// A hard link named dst to the file first copied as target failed: the
// destination is unlinked (asking under -i) and the link made once more.
int copier::link_again(const place &dst, uint32_t flags, const char *target) {
  int r = bb_ask_and_unlink_at(dst.dir, dst.name, dst.path.c_str(), flags);
  if (r != 1) return r;
  if (linkat(AT_FDCWD, target, dst.dir, dst.name, 0) == 0) return 0;
  bb_perror_msg("can't create link '%s'", dst.path.c_str());
  return -1;
}

int copier::copy_dir(const place &src, const struct stat &ss, const place &dst, bool dst_exists, uint32_t flags,
                     bool followed) {
  if (!(flags & BB_COPY_RECURSE)) {
    bb_error_msg("omitting directory '%s'", src.path.c_str());
    return -1;
  }
  os_stat_t ps = portable(ss);
  // Finds destination directories recorded below. Copying "a" to "a/b" creates and records "a/b"
  // first; the listing of "a" then meets "b" and stops there.
  if (bb_inode_find(&ps)) {
    bb_error_msg("recursion detected, omitting directory '%s'", src.path.c_str());
    return -1;
  }
  struct stat ds;
  mode_t old_umask = current_umask();
  bool made = false;
  if (dst_exists) {
    // A symbolic link to a directory does not pass as a directory here.
    if (fstatat(dst.dir, dst.name, &ds, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(ds.st_mode)) {
      bb_error_msg("target '%s' is not a directory", dst.path.c_str());
      return -1;
    }
  } else {
    mode_t mode = ss.st_mode & 07777;
    if (!(flags & BB_COPY_PRESERVE)) mode &= ~old_umask;
    int r;
    {
      umask_zero zero;
      // The owner needs full access while the directory is filled, whatever the source mode or
      // umask says. A source of 0555 under umask 022 is made as 0755 and set back to 0555 after
      // the last entry.
      r = mkdirat(dst.dir, dst.name, mode | S_IRWXU);
    }
    if (r != 0) {
      bb_perror_msg("can't create directory '%s'", dst.path.c_str());
      return -1;
    }
    made = true;
    if (fstatat(dst.dir, dst.name, &ds, AT_SYMLINK_NOFOLLOW) != 0) {
      bb_perror_msg("can't stat '%s'", dst.path.c_str());
      return -1;
    }
  }
  os_stat_t pd = portable(ds);
  bb_inode_add(&pd, nullptr);  // a copy that reaches the new tree stops there

  bb_walk_dir to(dst.dir, dst.name, ds, false);
  if (!to.ok()) {
    bb_perror_msg("can't open '%s'", dst.path.c_str());
    return -1;
  }
  int status = 0;
  {
    bb_walk_dir from(src.dir, src.name, ss, followed);
    std::vector<std::string> names;
    // All names are collected before the first entry is copied, so entries created meanwhile do
    // not lengthen the loop.
    if (!from.ok() || !from.names(&names)) {
      bb_perror_msg("can't open '%s'", src.path.c_str());
      status = -1;
    }
    // Following just the top applies to the path named by the caller; links found inside are then
    // copied as links, unless BB_COPY_FOLLOW is set too.
    uint32_t inner = flags & ~BB_COPY_FOLLOW_TOP;
    for (const std::string &n : names) {
      std::string sp = bb_walk_join(src.path, n.c_str()), dp = bb_walk_join(dst.path, n.c_str());
      // A failed entry marks the whole directory as failed, but its siblings are still copied.
      if (copy({from.fd(), n.c_str(), sp}, {to.fd(), n.c_str(), dp}, inner) < 0) status = -1;
    }
  }
  // Runs after failures too, so a new directory does not keep the widened owner access.
  if (made && fchmod(to.fd(), ss.st_mode & 07777 & ~old_umask) != 0) cant_preserve("permissions", dst.path);
  // Last, because creating entries changes the directory's modification time.
  if (flags & BB_COPY_PRESERVE) preserve(ss, dst, to.fd());
  if (flags & BB_COPY_VERBOSE) qx_fprintf(qx_stdout, "'%s' -> '%s'\n", src.path.c_str(), dst.path.c_str());
  return status;
}

// Data of a file into a new destination. An existing destination is
// replaced only when the whole copy succeeded (written beside it, then
// renamed over it); a failed copy removes what it wrote, so every file stays
// as it was.
int copier::copy_data(const place &src, const struct stat &ss, const place &dst, uint32_t flags, bool followed) {
  int in = openat(src.dir, src.name, O_RDONLY | O_CLOEXEC | O_NOCTTY | (followed ? 0 : O_NOFOLLOW));
  struct stat is;
  // The name may have come to mean another file since copy() examined it. The inode comparison
  // makes sure that the file opened is the one all decisions were based on.
  if (in >= 0 && (fstat(in, &is) != 0 || !same_inode(is, ss))) {
    close(in);
    in = -1;
    // Set after close(), which could change errno.
    errno = ESTALE;
  }
  if (in < 0) {
    bb_perror_msg("can't open '%s'", src.path.c_str());
    return -1;
  }
  struct closer {
    int fd;
    ~closer() { close(fd); }
  } in_guard{in};
  if (S_ISREG(is.st_mode)) posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);  // read ahead generously

  // Set-id and sticky bits are left out, so 04755 starts as 0755, less the umask; preserve() can
  // add them later.
  mode_t mode = S_ISREG(ss.st_mode) ? (ss.st_mode & 0777) : 0666;
  std::string temp;
  const char *out_name = dst.name;
  // O_EXCL makes creation itself the test for an existing destination. It also refuses a symbolic
  // link, so data is never written through one.
  int out = openat(dst.dir, dst.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
  if (out < 0) {
    int create_err = errno;
    if (create_err != EEXIST) {
      bb_perror_msg("can't create '%s'", dst.path.c_str());
      return -1;
    }
    if (flags & BB_COPY_INTERACTIVE) {
      qx_fprintf(qx_stderr, "%s: overwrite '%s'? ", bb_applet_name, dst.path.c_str());
      if (!bb_ask_yes()) return 0;
    }
    struct stat ds;
    // A directory cannot be replaced by a file, so no temporary is written for it. A symbolic link
    // to a directory is not one here: the rename replaces the link and leaves its target alone.
    bool is_dir = fstatat(dst.dir, dst.name, &ds, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(ds.st_mode);
    for (int tries = 0; !is_dir && out < 0 && tries < 16; tries++) {
      temp = temp_name_beside(dst.name);
      out = openat(dst.dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
      // Only a name collision is worth another try.
      if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
      errno = create_err;  // the destination could not be replaced: it exists
      bb_perror_msg("can't create '%s'", dst.path.c_str());
      return -1;
    }
    // Points into temp, which must not change from here on. The comparison with dst.name below
    // tells by pointer whether a rename is due.
    out_name = temp.c_str();
  }
  // out was just created with O_EXCL, so it is certainly a regular file.
  int status = bb_copy_sysfd_eof(in, out, &is, true) < 0 ? -1 : 0;
  bool regular = S_ISREG(ss.st_mode);
  // Done before the rename, so the replacement appears under its final name with owner, mode and
  // times in place.
  if (status == 0 && regular && (flags & BB_COPY_PRESERVE)) preserve(ss, dst, out);
  // Some file systems report a failed write only at close, so this result decides whether the copy
  // counts.
  if (close(out) != 0) {
    bb_perror_msg("error writing to '%s'", dst.path.c_str());
    status = -1;
  }
  if (status != 0) {
    unlinkat(dst.dir, out_name, 0);  // nothing half-written stays behind
    return -1;
  }
  if (out_name != dst.name && renameat(dst.dir, out_name, dst.dir, dst.name) != 0) {
    unlinkat(dst.dir, out_name, 0);
    errno = EEXIST;
    bb_perror_msg("can't create '%s'", dst.path.c_str());
    return -1;
  }
  if (!regular) return 0;
  if (flags & BB_COPY_VERBOSE) qx_fprintf(qx_stdout, "'%s' -> '%s'\n", src.path.c_str(), dst.path.c_str());
  return 0;
}

int copier::copy_special(const place &src, const struct stat &ss, const place &dst, bool dst_exists,
                         uint32_t flags) {
  if (dst_exists) {
    errno = EEXIST;
    int r = bb_ask_and_unlink_at(dst.dir, dst.name, dst.path.c_str(), flags);
    if (r != 1) return r;
  }
  if (S_ISLNK(ss.st_mode)) {
    // The size is a first guess, with one byte for the NUL: a 5-byte target gets 6. Links that
    // report size 0 start with 1 byte, and the buffer doubles until the target fits with room to
    // spare.
    std::vector<char> target((size_t)(ss.st_size > 0 ? ss.st_size : 0) + 1);
    for (;;) {
      ssize_t n = readlinkat(src.dir, src.name, target.data(), target.size());
      if (n < 0) {
        bb_error_msg("%s: cannot read link: %s", src.path.c_str(), strerror(errno));
        return -1;
      }
      if ((size_t)n < target.size()) {
        target[(size_t)n] = '\0';
        break;
      }
      target.resize(target.size() * 2);
    }
    if (symlinkat(target.data(), dst.dir, dst.name) != 0) {
      bb_perror_msg("can't create %slink '%s' to '%s'", "sym", dst.path.c_str(), target.data());
      return -1;
    }
    // For a symbolic link just the ownership is kept; its times and mode are left as created.
    if ((flags & BB_COPY_PRESERVE) && fchownat(dst.dir, dst.name, ss.st_uid, ss.st_gid, AT_SYMLINK_NOFOLLOW) != 0)
      cant_preserve("ownership", dst.path);
  } else if (S_ISCHR(ss.st_mode) || S_ISBLK(ss.st_mode) || S_ISSOCK(ss.st_mode) || S_ISFIFO(ss.st_mode)) {
    if (mknodat(dst.dir, dst.name, ss.st_mode, ss.st_rdev) != 0) {
      bb_perror_msg("can't create '%s'", dst.path.c_str());
      return -1;
    }
    // Passes no descriptor, as opening a device or FIFO could block or have effects of its own.
    if (flags & BB_COPY_PRESERVE) preserve(ss, dst, -1);
  } else {
    bb_error_msg("unrecognized file '%s' with mode %x", src.path.c_str(), (unsigned)ss.st_mode);
    return -1;
  }
  if (flags & BB_COPY_VERBOSE) qx_fprintf(qx_stdout, "'%s' -> '%s'\n", src.path.c_str(), dst.path.c_str());
  return 0;
}

// -s and -l: a symbolic link holding the source as given, or a hard link to
// the source itself.
int copier::make_link(const place &src, const place &dst, uint32_t flags) {
  bool sym = flags & BB_COPY_SYMLINK;
  for (int attempt = 0;; attempt++) {
    int r = sym ? symlinkat(src.path.c_str(), dst.dir, dst.name) : linkat(src.dir, src.name, dst.dir, dst.name, 0);
    if (r == 0) return 0;
    // Two attempts at most: the first failure leads to the removal of the destination, the second
    // is reported.
    if (attempt == 1) break;
    int a = bb_ask_and_unlink_at(dst.dir, dst.name, dst.path.c_str(), flags);
    if (a != 1) return a;
  }
  bb_perror_msg("can't create link '%s'", dst.path.c_str());
  return -1;
}

}  // namespace

int bb_copy_path(const char *source, const char *dest, uint32_t flags) {
  // These strings must live until copy() returns, as both places hold references to them. The
  // inode table is not emptied here, so files from earlier calls can still be found for hard
  // links.
  std::string s(source), d(dest);
  copier c;
  return c.copy({AT_FDCWD, source, s}, {AT_FDCWD, dest, d}, flags);
}
