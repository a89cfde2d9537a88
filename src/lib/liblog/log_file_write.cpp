// Writing a line to the text log file: the header, recreation of a deleted
// file, one retry after a write error, and the size cap that keeps the
// newest half of the file from a line start, safe for several processes.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <unistd.h>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_flock.h"
#include "libpal/os/posix/os_fs.h"
#include "libpal/os/posix/os_thread_name.h"
#include "libpal/vfile/qxfile.h"
#include "liblog/log2.h"
#include "liblog/log_file.h"
#include "liblog/log_file_int.h"

namespace {

// "2025-07-12 10:11:12.123456 INFO  4242 --- [main_1a2b] tag "
int format_header(char *buf, size_t size, int level, const char *tag) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  tm t;
  time_t sec = tv.tv_sec;
  localtime_r(&sec, &t);
  char thread[128];
  os_thread_name_get(thread, sizeof thread);
  int n = snprintf(buf, size, "%04d-%02d-%02d %02d:%02d:%02d.%06d %-5s %d --- [%s] %s ", t.tm_year + 1900,
                   t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, (int)tv.tv_usec, log_prefix_2_str(level),
                   (int)getpid(), thread, tag ? tag : "");
  return n < 0 ? 0 : (n >= (int)size ? (int)size - 1 : n);
}

// Holds a whole-file lock for one scope; nothing without a descriptor.
class FileLock {
 public:
  FileLock(int fd, int how) : fd_(fd >= 0 && os_flock(fd, how) == 0 ? fd : -1) {}
  ~FileLock() {
    if (fd_ >= 0) os_flock(fd_, OS_FLOCK_UN);
  }
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;

 private:
  int fd_;
};

// The descriptor that plain lines go to, or -1 when the stream writes them
// itself (an enciphered stream, or one on a volume without a descriptor).
int plain_fd(const log_file_t *f) { return f->fp->crypt == 0 ? qx_fileno(f->fp) : -1; }

// Several processes may append to one file: a line is one write on the
// descriptor opened for appending, so it lands whole at the end, and the
// shared lock keeps it out of another process's rotation (locked false: the
// caller holds the exclusive lock already).
bool put_bytes(log_file_t *f, const char *data, size_t n, bool locked) {
  int fd = plain_fd(f);
  if (fd < 0) {
    qx_fwrite(data, 1, n, f->fp);
    qx_fflush(f->fp);
    return !qx_ferror(f->fp);
  }
  FileLock lock(locked ? -1 : fd, OS_FLOCK_SH);
  return os_write_once(fd, data, n) == (ssize_t)n;
}

bool reopen(log_file_t *f) {
  if (f->fp != nullptr) qx_fclose(f->fp);
  f->fp = log_file_open_text(f, "a+");
  return f->fp != nullptr;
}

int64_t end_offset(qxfile_t *fp) { return qx_fseek(fp, 0, SEEK_END) == 0 ? qx_ftell(fp) : -1; }

// Keeps the last cap/2 bytes, starting after their first line break (all of
// them when they hold none). The file is emptied in place, so the appending
// descriptors of other processes stay on it; one rotation at a time, under
// the exclusive lock, with the size read again once it is held. A failed
// allocation or read leaves the file.
void apply_cap(log_file_t *f) {
  if (end_offset(f->fp) < f->max_size) return;
  FileLock lock(qx_fileno(f->fp), OS_FLOCK_EX);
  int64_t size = end_offset(f->fp);
  if (size < f->max_size) return;
  size_t keep = (size_t)(f->max_size / 2);
  char *tail = static_cast<char *>(os_malloc(keep ? keep : 1));
  if (tail == nullptr) return;
  bool ok = qx_fseek(f->fp, size - (int64_t)keep, SEEK_SET) == 0 && qx_fread(tail, 1, keep, f->fp) == keep;
  if (ok && log_file_empty(f)) {
    const char *nl = static_cast<const char *>(memchr(tail, '\n', keep));
    const char *from = nl ? nl + 1 : tail;
    qx_fseek(f->fp, 0, SEEK_END);
    put_bytes(f, from, keep - (size_t)(from - tail), true);
  }
  os_free(tail);
}

}  // namespace

int log_file_write(log_file_t *f, int level, const char *tag, const char *text, int len) {
  if (f->path[0] == 0 || f->kind == LOG_FILE_KIND_PCAP) return 0;
  if (f->fp == nullptr) return -1;  // dropped after a second write error, until the next open
  if (text == nullptr) return 0;
  size_t tn = len < 0 ? strlen(text) : (size_t)len;
  // A file deleted (or replaced by a directory) while the program runs is made again.
  if (os_is_file(f->path) != 1 && !reopen(f)) return -1;
  char header[512];
  int hn = format_header(header, sizeof header, level, tag);
  std::string line;
  line.reserve((size_t)hn + tn);
  line.append(header, (size_t)hn).append(text, tn);
  if (!put_bytes(f, line.data(), line.size(), false)) {
    log_dbg_printf("log_file_write: fwrite error\n");
    if (!reopen(f) || !put_bytes(f, line.data(), line.size(), false)) {
      if (f->fp != nullptr) qx_fclose(f->fp);
      f->fp = nullptr;
      return -1;
    }
  }
  apply_cap(f);
  return 0;
}
