// The "file" device of the file object: a local file or device node behind a
// descriptor (handle word = descriptor plus one), with its device controls.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/os/posix/os_file_int.h"
#include "libpal/os/posix/os_stat.h"

// Implements the file device on plain system calls; g_os_file_ops_file at the end hands these
// functions to the file object. An open function turns a descriptor into a handle word by adding
// one, so descriptor 0 becomes 1 and a word of 0 can mean failure. The other slot functions refuse
// 0 and subtract the one again here before their system call. Apart from the handle no state is
// kept: position and locks live in the kernel. Control requests arrive at file_ioctl, which checks
// the record's size and passes it to a helper.
static int fd_of(os_handle_t h) { return (int)(h - 1); }

// Retries a system call that an arriving signal interrupted.
template <class F>
static auto no_eintr(F call) {
  // Only a failure with EINTR is repeated. A short count is a success and goes back to the caller,
  // who must ask for the rest.
  for (;;) {
    auto r = call();
    if (r >= 0 || errno != EINTR) return r;
  }
}

// ---- directories in front of a path ----

int os_file_mkdirs_parent(const char *path) {
  const char *last = strrchr(path, '/');
  // A name without a slash, or directly under the root, has no parent to make and gives -1.
  if (last == nullptr || last == path) return -1;
  size_t n = (size_t)(last - path);
  if (n >= 4096) return -1;
  char dir[4096];
  memcpy(dir, path, n);
  dir[n] = 0;
  // Cuts the string at each separator in turn and restores it afterwards. For "/a/b/f" the copy is
  // "/a/b", and the loop makes "/a" at i = 2 and "/a/b" at i = 4. Starting at 1 skips the leading
  // slash, and i = n handles the last directory.
  for (size_t i = 1; i <= n; i++) {
    if (dir[i] != '/' && dir[i] != 0) continue;
    char c = dir[i];
    dir[i] = 0;
    // A directory that already exists is the normal case for the front of the path, so EEXIST lets
    // the loop go on.
    if (mkdir(dir, 0777) != 0 && errno != EEXIST) return -1;
    dir[i] = c;
  }
  return 0;
}

// ---- opening ----

static int to_sys_flags(uint32_t flags) {
  int f = O_RDONLY;  // no access bit: read only (touching a file needs no write access)
  // When several access bits are set the first match wins: read only before write only before
  // read-write.
  if (flags & OS_FILE_RDONLY)
    f = O_RDONLY;
  else if (flags & OS_FILE_WRONLY)
    f = O_WRONLY;
  else if (flags & OS_FILE_RDWR)
    f = O_RDWR;
  // Creation does not ask for exclusivity, so an existing file is simply opened. File-object flags
  // without a line here, such as OS_FILE_DIRECT, have no effect on this device.
  if (flags & OS_FILE_CREATE) f |= O_CREAT;
  if (flags & OS_FILE_APPEND) f |= O_APPEND;
  if (flags & OS_FILE_TRUNC) f |= O_TRUNC;
  if (flags & OS_FILE_SYNC) f |= O_FSYNC;
  return f;
}

// The open itself never blocks (a FIFO without writer, a serial line); the
// descriptor is made blocking again so reads and writes behave as on a file.
static os_handle_t file_init(const char *path, uint32_t flags) {
  PL_ASSERT_RET_TAG("pal", path != nullptr, "path", 0);
  int sf = to_sys_flags(flags) | O_NONBLOCK | O_CLOEXEC;
  mode_t mode = (flags & OS_FILE_CREATE) ? 0644 : 0;
  int fd = open(path, sf, mode);
  // A failed create is tried once more after making the parent directories. Permission errors are
  // left out, as new directories would not cure them. The outcome of making them is not checked,
  // because the second open reports the error that counts.
  if (fd < 0 && (flags & OS_FILE_CREATE) && errno != EPERM && errno != EACCES) {
    os_file_mkdirs_parent(path);
    fd = open(path, sf, mode);
  }
  if (fd < 0) return 0;
  int fl = fcntl(fd, F_GETFL);
  // Clears just the non-blocking bit and keeps the other status flags, such as O_APPEND, as the
  // open set them.
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return (os_handle_t)fd + 1;
}

static os_handle_t file_open2(const char *path, int sys_flags, int mode) {
  PL_ASSERT_RET_TAG("pal", path != nullptr, "path", 0);
  // The system flags are used exactly as given: unlike file_init this adds no close-on-exec or
  // non-blocking bit and makes no parent directories.
  int fd = open(path, sys_flags, (mode_t)mode);
  return fd < 0 ? 0 : (os_handle_t)fd + 1;
}

static os_handle_t file_wopen(const char *path, uint32_t access, uint32_t share, uint32_t disposition,
                              uint32_t attrs) {
  (void)share, (void)attrs;
  PL_ASSERT_RET_TAG("pal", path != nullptr, "path", 0);
  struct stat st;
  // Disposition 1 refuses a name that already exists. lstat looks at the name itself, so a
  // symbolic link whose target is missing counts as existing too.
  if (disposition == 1 && lstat(path, &st) == 0) {
    errno = EEXIST;
    return 0;
  }
  return file_init(path, os_wflag2pf(access, disposition));
}

static bool file_exit(os_handle_t file) {
  PL_ASSERT_RET_TAG("pal", file != 0, "file", false);
  // Not retried on EINTR: Linux has released the descriptor by then, and a second close could hit
  // a descriptor another thread has just opened.
  return close(fd_of(file)) == 0;
}

// ---- data ----

static ssize_t file_read(os_handle_t file, void *buf, size_t len) {
  // A null buffer is refused even for a length of 0.
  PL_ASSERT_RET_TAG("pal", file && buf, "file && buf", -1);
  return no_eintr([&] { return read(fd_of(file), buf, len); });
}

static ssize_t file_writ(os_handle_t file, const void *data, size_t len) {
  PL_ASSERT_RET_TAG("pal", file && data, "file && data", -1);
  return no_eintr([&] { return write(fd_of(file), data, len); });
}

static ssize_t file_pread(os_handle_t file, void *buf, size_t len, int64_t off) {
  PL_ASSERT_RET_TAG("pal", file && buf, "file && buf", -1);
  return no_eintr([&] { return pread(fd_of(file), buf, len, off); });
}

static ssize_t file_pwrit(os_handle_t file, const void *data, size_t len, int64_t off) {
  PL_ASSERT_RET_TAG("pal", file && data, "file && data", -1);
  return no_eintr([&] { return pwrite(fd_of(file), data, len, off); });
}

static ssize_t file_readv(os_handle_t file, const struct iovec *list, int count) {
  // An empty list is refused here and in the other vector calls, rather than passed on as a
  // transfer of nothing.
  PL_ASSERT_RET_TAG("pal", file && list && count, "file && list && size", -1);
  return no_eintr([&] { return readv(fd_of(file), list, count); });
}

static ssize_t file_writv(os_handle_t file, const struct iovec *list, int count) {
  PL_ASSERT_RET_TAG("pal", file && list && count, "file && list && size", -1);
  return no_eintr([&] { return writev(fd_of(file), list, count); });
}

// The positional vector calls leave the descriptor's offset where it was.
static ssize_t file_preadv(os_handle_t file, const struct iovec *list, int count, int64_t off) {
  PL_ASSERT_RET_TAG("pal", file && list && count, "file && list && size", -1);
  return no_eintr([&] { return preadv(fd_of(file), list, count, off); });
}

static ssize_t file_pwritv(os_handle_t file, const struct iovec *list, int count, int64_t off) {
  PL_ASSERT_RET_TAG("pal", file && list && count, "file && list && size", -1);
  return no_eintr([&] { return pwritev(fd_of(file), list, count, off); });
}

static bool file_sync(os_handle_t file) {
  PL_ASSERT_RET_TAG("pal", file != 0, "file", false);
  return fsync(fd_of(file)) == 0;
}

static bool file_truncate(os_handle_t file, int64_t len) {
  PL_ASSERT_RET_TAG("pal", file != 0, "file", false);
  return ftruncate(fd_of(file), len) == 0;
}

static int64_t file_seek(os_handle_t file, int64_t off, int whence) {
  PL_ASSERT_RET_TAG("pal", file != 0, "file", -1);
  return lseek(fd_of(file), off, whence);
}

static int64_t file_offset(os_handle_t file) {
  PL_ASSERT_RET_TAG("pal", file != 0, "file", -1);
  // A move by 0 from the current position reports the offset without changing it; a pipe or other
  // unseekable descriptor gives -1.
  return lseek(fd_of(file), 0, SEEK_CUR);
}

// ---- size ----

static bool whole_block(int fd, int64_t off) {
  char b[4096];
  // A partial block counts as failure, as does an error. pread leaves the descriptor's offset
  // alone, so probing does not disturb the caller.
  return pread(fd, b, sizeof b, off) == (ssize_t)sizeof b;
}

// For files whose stat says 0 (pseudo files, some devices): find the end by
// reading whole 4096-byte blocks, doubling, then bisecting.
static int64_t probe_size(int fd) {
  // good is the highest offset known to hold a whole block, bad the first probed one that does
  // not. Zero in bad means no end was found.
  int64_t good = 0, bad = 0;
  int64_t off = 4096;
  for (int i = 0; i < 102401 && off > 0; i++) {
    if (!whole_block(fd, off)) {
      bad = off;
      break;
    }
    good = off;
    // Stops before the doubling could overflow the signed offset.
    if (off > INT64_MAX / 2) break;
    off *= 2;
  }
  // Every probe succeeded, as on an endless source, so there is no size to report.
  if (bad == 0) return 0;
  int64_t low = good, high = bad;
  while (high >= low) {
    // Rounds the middle down to a block boundary. With three blocks, 12288 bytes, doubling leaves
    // low 8192 and high 16384; mid 12288 fails and sets high to 8192, then mid 8192 succeeds and
    // sets low to 12288, which is the result. A partial last block is not counted.
    int64_t mid = ((low + high) / 2) & ~(int64_t)4095;
    if (whole_block(fd, mid)) {
      low = mid + 4096;
    } else {
      // Not even the first block is whole, so the search ends with low still 0.
      if (mid == 0) break;
      high = mid - 4096;
    }
  }
  if (whole_block(fd, low)) low += 4096;
  return low;
}

static int64_t file_size(os_handle_t file) {
  PL_ASSERT_RET_TAG("pal", file != 0, "file", -1);
  int fd = fd_of(file);
  off_t cur = lseek(fd, 0, SEEK_CUR);
  off_t end = lseek(fd, 0, SEEK_END);
  // Seeking to the end moved the descriptor's offset, so the caller's position is put back before
  // anything else.
  if (cur >= 0) lseek(fd, cur, SEEK_SET);
  // A nonzero end is taken as the size. Zero or a failed seek proves nothing for pseudo files and
  // devices, so those go on to the slower ways.
  if (end != 0 && end != -1) return end;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    PL_LOG(LOG_LV_DBG | LOG_FLAG_ERRNO, "pal", "fstat error: ");
    return -1;
  }
  int64_t size = st.st_size;
  // stat reports no useful length for a block device, so its byte count is asked from the driver;
  // if that fails the size becomes 0 and the probe below takes over.
  if (S_ISBLK(st.st_mode)) {
    int bs = 0;
    uint64_t bytes = 0;
    if (ioctl(fd, BLKSSZGET, &bs) != 0) PL_LOG(LOG_LV_WARN, "pal", "DKIOCGETBLOCKSIZE error\n");
    if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
      PL_LOG(LOG_LV_WARN, "pal", "DKIOCGETBLOCKCOUNT error\n");
      bytes = 0;
    }
    size = (int64_t)bytes;
  }
  if (size == 0) size = probe_size(fd);
  return size;
}

// ---- device controls ----

// The smallest read at offset 0 that returns its whole length; 0 for none.
static uint32_t probe_sector(int fd) {
  char b[4096];
  // Tries 512, 1024, 2048 and 4096. A device that accepts only whole 4096-byte sectors fails the
  // first three and yields 4096; a 300-byte file fails them all and yields 0.
  for (uint32_t n = 512; n <= 4096; n *= 2)
    if (pread(fd, b, n, 0) == (ssize_t)n) return n;
  return 0;
}

static bool ioctl_info(int fd, os_handle_t file, os_file_info_t *info) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    PL_LOG(LOG_LV_DBG | LOG_FLAG_ERRNO, "pal", "fstat error: ");
    return false;
  }
  // Clears dev_name as well; os_file_ioctl fills that field after this function returns.
  memset(info, 0, sizeof *info);
  if (S_ISDIR(st.st_mode)) {
    info->kind = OS_FILE_KIND_DIR;
    info->sector_size = 512;
  } else {
    info->kind = S_ISBLK(st.st_mode) ? OS_FILE_KIND_BLOCK : OS_FILE_KIND_OTHER;
    info->sector_size = probe_sector(fd);
    // Nothing could be read in full, as with a very short file, so the usual 512 is reported.
    if (info->sector_size == 0) info->sector_size = 512;
  }
  int64_t size = st.st_size;
  // file_size has further ways to find a length when stat gives 0. Its -1 is turned into 0 below,
  // since the record's field is unsigned.
  if (size == 0) size = file_size(file);
  info->size = size < 0 ? 0 : (uint64_t)size;
  // Read after file_size, which has put the position back by now.
  off_t cur = lseek(fd, 0, SEEK_CUR);
  info->offset = cur < 0 ? 0 : (uint64_t)cur;
  return true;
}

static bool ioctl_times(int fd, const os_file_times_t *t) {
  struct timespec ts[2];
  // Seconds of 0 stand for "leave unchanged", which UTIME_OMIT expresses, so a time within the
  // first second of the epoch cannot be set. The record's ctime is not used.
  ts[0] = t->atime.sec ? timespec{(time_t)t->atime.sec, (long)t->atime.nsec} : timespec{0, UTIME_OMIT};
  ts[1] = t->mtime.sec ? timespec{(time_t)t->mtime.sec, (long)t->mtime.nsec} : timespec{0, UTIME_OMIT};
  if (futimens(fd, ts) == 0) return true;
  // Microsecond fallback: a time meant to stay unchanged keeps its current value.
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  struct timeval tv[2];
  // This call has no way to omit a time, so the current value is written back. Nanoseconds are cut
  // to whole microseconds: 1500 becomes 1.
  tv[0] = t->atime.sec ? timeval{(time_t)t->atime.sec, (suseconds_t)(t->atime.nsec / 1000)}
                       : timeval{st.st_atim.tv_sec, (suseconds_t)(st.st_atim.tv_nsec / 1000)};
  tv[1] = t->mtime.sec ? timeval{(time_t)t->mtime.sec, (suseconds_t)(t->mtime.nsec / 1000)}
                       : timeval{st.st_mtim.tv_sec, (suseconds_t)(st.st_mtim.tv_nsec / 1000)};
  return futimes(fd, tv) == 0;
}

static bool ioctl_lock(int fd, const os_file_lock_t *l) {
  struct flock fl = {};
  fl.l_whence = SEEK_SET;
  fl.l_start = (off_t)l->offset;
  // A length of 0 locks from the offset to the end of the file, however far it grows.
  fl.l_len = (off_t)l->length;
  int cmd = F_SETLKW;
  // The whole word must be 3 to unlock. 0x11 is a shared lock without waiting, while 0x13 is not
  // an unlock: its low bits are not 1, so it asks for an exclusive lock without waiting.
  if (l->type == 3) {
    fl.l_type = F_UNLCK;
  } else {
    fl.l_type = (l->type & 0xf) == 1 ? F_RDLCK : F_WRLCK;
    if (l->type & 0x10) cmd = F_SETLK;
  }
  // Waiting for a lock can be interrupted by a signal, and the wait is then started again.
  return no_eintr([&] { return fcntl(fd, cmd, &fl); }) == 0;
}

static bool ioctl_pwrite(int fd, const os_file_pwrite_t *w) {
  const char *p = static_cast<const char *>(w->data);
  uint64_t done = 0;
  while (done < w->length) {
    // Continues behind what is already stored: if 4096 of 10000 bytes went out, the next call
    // writes 5904 bytes from 4096 further on in both data and file.
    ssize_t r = no_eintr([&] { return pwrite(fd, p + done, w->length - done, (off_t)(w->offset + done)); });
    // A result of 0 also counts as failure, otherwise the loop might never end. Parts written
    // before a failure stay in the file.
    if (r <= 0) return false;
    done += (uint64_t)r;
  }
  return true;
}

template <class T>
static T *rec_as(void *rec, int rec_size) {
  // Gives null for a missing or too small record, which file_ioctl turns into a failure; a larger
  // one is accepted. The size is compared as int so that a negative rec_size is refused.
  return rec && rec_size >= (int)sizeof(T) ? static_cast<T *>(rec) : nullptr;
}

static bool file_ioctl(os_handle_t file, int code, void *rec, int rec_size) {
  PL_ASSERT_RET_TAG("pal", file != 0, "file", false);
  int fd = fd_of(file);
  switch (code) {
    case OS_FILE_IOCTL_INFO: {
      auto *info = rec_as<os_file_info_t>(rec, rec_size);
      return info && ioctl_info(fd, file, info);
    }
    case OS_FILE_IOCTL_ERR_TYPE: {
      // Taken before anything else can change it. The class describes the last failed call of this
      // thread, so the request has to follow that call directly.
      int eno = errno;
      auto *cls = rec_as<uint32_t>(rec, rec_size);
      if (cls) *cls = os_file_errno_class(eno);
      return cls != nullptr;
    }
    case OS_FILE_IOCTL_STAT: {
      auto *st = rec_as<os_stat_t>(rec, rec_size);
      return st && os_fstat(fd, st) == 0;
    }
    case OS_FILE_IOCTL_SPARSE:
      PL_LOG(LOG_LV_ERR, "pal", "OS_FILE_GET_SPARSE_RANGES not imp!");
      return false;
    case OS_FILE_IOCTL_NOP:
      return true;
    case OS_FILE_IOCTL_PWRITE: {
      auto *w = rec_as<os_file_pwrite_t>(rec, rec_size);
      return w && ioctl_pwrite(fd, w);
    }
    case OS_FILE_IOCTL_UTIME: {
      auto *t = rec_as<os_file_times_t>(rec, rec_size);
      return t && ioctl_times(fd, t);
    }
    case OS_FILE_IOCTL_LOCK: {
      auto *l = rec_as<os_file_lock_t>(rec, rec_size);
      return l && ioctl_lock(fd, l);
    }
    // Accepted so that callers setting a timeout succeed, but the value is not used: reads and
    // writes on this device wait as long as they need.
    case OS_FILE_IOCTL_READ_TIMEOUT:
    case OS_FILE_IOCTL_WRITE_TIMEOUT:
      return true;
    case OS_FILE_IOCTL_FCHMOD:
      // rec holds the mode itself here, not an address, which is why it bypasses rec_as and its
      // size check.
      return fchmod(fd, (mode_t)(uintptr_t)rec) == 0;
    case OS_FILE_IOCTL_FCHOWN: {
      auto *o = rec_as<os_file_owner_t>(rec, rec_size);
      return o && fchown(fd, o->uid, o->gid) == 0;
    }
    default:
      errno = EPERM;
      return false;
  }
}

// ---- device name of the information record ----

void os_file_dev_name(const char *path, char *out, size_t size) {
  // With no room even for a terminator nothing may be written. Otherwise the text starts empty,
  // and it stays so on each early return below.
  if (size == 0) return;
  out[0] = 0;
  if (path == nullptr) return;
  if (strcmp(path, "/dev/mem") == 0 || strcmp(path, "/dev/pmem") == 0 || strcmp(path, "/dev/ram") == 0) {
    snprintf(out, size, "%s", "PhysicalMemory");
    return;
  }
  // A block device describes itself through its model text.
  struct stat st;
  if (strncmp(path, "/dev/", 5) != 0 || stat(path, &st) != 0 || !S_ISBLK(st.st_mode)) return;
  const char *name = path + 5;
  // The name becomes one component of the sysfs path, so nested names such as "mapper/x" and
  // anything containing ".." are left without a description.
  if (strchr(name, '/') || strstr(name, "..")) return;
  char sys[256];
  snprintf(sys, sizeof sys, "/sys/class/block/%s/device/model", name);
  FILE *fp = fopen(sys, "re");
  if (fp == nullptr) return;
  char line[128] = "";
  if (fgets(line, sizeof line, fp)) {
    // Cuts the line end first and then the trailing spaces, which model texts are often padded
    // with.
    size_t n = strcspn(line, "\r\n");
    while (n > 0 && line[n - 1] == ' ') n--;
    line[n] = 0;
    // At most 63 characters plus the terminator are stored, even though the information record
    // offers 128 bytes; a smaller buffer lowers the limit to size - 1.
    size_t room = (size < 64 ? size : 64) - 1;
    if (n > room) n = room;
    memcpy(out, line, n);
    out[n] = 0;
  }
  fclose(fp);
}

// open3 stays null because attribute streams are opened through their own device's table. The
// initialisers have to keep the order of the slots in os_file_ops_t, as C++ requires for
// designated ones.
os_file_ops_t g_os_file_ops_file = {
    .name = "file", .init = file_init,
    .wopen = file_wopen, .open2 = file_open2, .open3 = nullptr, .exit = file_exit,
    .read = file_read, .writ = file_writ,
    .pread = file_pread, .pwrit = file_pwrit,
    .readv = file_readv, .writv = file_writv, .preadv = file_preadv, .pwritv = file_pwritv,
    .sync = file_sync, .truncate = file_truncate,
    .seek = file_seek, .offset = file_offset,
    .size = file_size, .ioctl = file_ioctl,
};
