// Writing a line to the text log file: the header, recreation of a deleted
// file, one retry after a write error, and the size cap that keeps the
// newest half of the file from a line start.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

#include "libpal/memory/os_malloc.h"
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

bool put_line(qxfile_t *fp, const char *header, int hn, const char *text, size_t tn) {
  qx_fwrite(header, 1, (size_t)hn, fp);
  qx_fwrite(text, 1, tn, fp);
  qx_fflush(fp);
  return !qx_ferror(fp);
}

bool reopen(log_file_t *f, const char *mode) {
  if (f->fp != nullptr) qx_fclose(f->fp);
  f->fp = log_file_open_text(f, mode);
  return f->fp != nullptr;
}

// Keeps the last cap/2 bytes, starting after their first line break (all of
// them when they hold none). A failed allocation or read leaves the file.
void apply_cap(log_file_t *f) {
  if (qx_fseek(f->fp, 0, SEEK_END) != 0) return;
  int64_t size = qx_ftell(f->fp);
  if (size < f->max_size) return;
  size_t keep = (size_t)(f->max_size / 2);
  char *tail = static_cast<char *>(os_malloc(keep ? keep : 1));
  if (tail == nullptr) return;
  bool ok = qx_fseek(f->fp, size - (int64_t)keep, SEEK_SET) == 0 && qx_fread(tail, 1, keep, f->fp) == keep;
  if (ok && reopen(f, "w+")) {
    const char *nl = static_cast<const char *>(memchr(tail, '\n', keep));
    const char *from = nl ? nl + 1 : tail;
    qx_fwrite(from, 1, keep - (size_t)(from - tail), f->fp);
    qx_fflush(f->fp);
    qx_fseek(f->fp, 0, SEEK_END);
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
  if (os_is_file(f->path) != 1 && !reopen(f, "a+")) return -1;
  char header[512];
  int hn = format_header(header, sizeof header, level, tag);
  if (!put_line(f->fp, header, hn, text, tn)) {
    log_dbg_printf("log_file_write: fwrite error\n");
    if (!reopen(f, "a+") || !put_line(f->fp, header, hn, text, tn)) {
      if (f->fp != nullptr) qx_fclose(f->fp);
      f->fp = nullptr;
      return -1;
    }
  }
  apply_cap(f);
  return 0;
}
