// The log call: level filter, re-entry guard, the configured line prefix,
// the OS error suffix and the hand-off of the finished line to the outputs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "liblog/log2_impl.h"
#include "liblog/log_bsv.h"
#include "libpal/basic/verror.h"
#include "libpal/os/posix/os_thread.h"
#include "libpal/os/posix/os_thread_name.h"
#include "libpal/string/str_bound.h"

namespace {

constexpr size_t kBuf = 8192;   // line and message buffers
constexpr size_t kErrBuf = 4096;

// Appends formatted text at buf + len (size bytes in all), cutting at the
// end; len follows the text.
__attribute__((format(printf, 4, 5))) void cat_fmt(char *buf, size_t &len, size_t size, const char *fmt, ...) {
  if (len + 1 >= size) return;
  va_list ap;
  va_start(ap, fmt);
  int n = str_vsprintf_s2(buf + len, size - len, fmt, ap);
  va_end(ap);
  if (n > 0) len += (size_t)n;
}

void cat_str(char *buf, size_t &len, size_t size, const char *s) { len += log2_copy(buf + len, size - len, s); }

// "hh:mm:ss" or "hh:mm:ss.mmm" of the local time.
void time_of_day(char *out, size_t size, bool with_ms) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tm;
  time_t t = tv.tv_sec;
  localtime_r(&t, &tm);
  if (with_ms)
    str_sprintf_s2(out, size, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, (int)(tv.tv_usec / 1000));
  else
    str_sprintf_s2(out, size, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The line builder is missing only when its allocation failed: the line
// still goes out, the log file then gets the line itself.
void line_add(str_buf_t *b, const char *s, size_t n) {
  if (b) str_buf_append_len(b, s, n);
}

const char *base_name(const char *file) {
  const char *b = file;
  for (const char *p = file; *p; p++)
    if (*p == '/' || *p == '\\') b = p + 1;
  return b;
}

// The body of the log call, entered with the level already checked. Either
// fmt/ap or text is given (log2_puts). Runs under the logger's lock.
int log_body(log2_t *caller, log2_t *l, int flags, const char *tag, const char *file, int line,
             const char *func, int eno, const char *fmt, va_list *ap, const char *text) {
  unsigned me = (unsigned)os_get_tid();
  if (l->busy.load() != 0 && l->owner.load() == me) return 0;  // nested call from our own outputs
  mutex_guard_t hold(&l->lock);
  if (log2_closed(caller)) return -1;  // shut down while this call waited
  l->busy.fetch_add(1);
  l->owner.store(me);
  if (l->line) str_buf_clear(l->line);

  char linebuf[kBuf], msg[kBuf], small[256];
  size_t n = 0;
  linebuf[0] = 0;
  uint32_t pf = l->flags;
  if (pf & (LOG_PF_TIME | LOG_PF_TIME_MS)) {
    time_of_day(small, sizeof small, !(pf & LOG_PF_TIME));
    cat_fmt(linebuf, n, kBuf, "%s ", small);
  }
  if (pf & LOG_PF_TID) cat_fmt(linebuf, n, kBuf, "[%u] ", me);
  if (pf & LOG_PF_TID_NAME) {
    os_thread_name_get(small, sizeof small);  // "name_tid", or the bare id
    cat_fmt(linebuf, n, kBuf, "[%s] ", small);
  }
  if ((pf & LOG_PF_FILE) && file)
    cat_fmt(linebuf, n, kBuf, "[%s:%d] ", (pf & LOG_PF_FILE_BASE) ? base_name(file) : file, line);
  if ((pf & LOG_PF_FUNC) && func && *func) {
    size_t at = n;
    cat_fmt(linebuf, n, kBuf, "%s(): ", func);
    line_add(l->line, linebuf + at, n - at);
  }

  size_t m = 0;
  if (text) {
    m = log2_copy(msg, kBuf, text);
  } else {
    int r = str_vsprintf_s2(msg, kBuf, fmt, *ap);
    m = r < 0 ? 0 : (size_t)r;
    msg[m] = 0;
  }
  line_add(l->line, msg, m);
  cat_str(linebuf, n, kBuf, msg);

  if (flags & LOG_FLAG_ERRNO) {
    char err[kErrBuf];
    os_errno_2_str(eno, err, sizeof err);
    cat_fmt(linebuf, n, kBuf, "%s\n", err);
    size_t at = m;
    cat_fmt(msg, m, kBuf, "%s\n", err);
    line_add(l->line, msg + at, m - at);
  }
  // The binary-record hook (binary log, its readers, pcap log files); a
  // ready text goes to it as given, without the OS error suffix.
  log2_bsv_write(flags, tag, file, line, func, text ? text : msg);

  if (!(flags & LOG_FLAG_BSV_ONLY)) {
    if (n == 0 || linebuf[n - 1] != '\n') {
      if (n + 1 >= kBuf) n = kBuf - 2;
      linebuf[n++] = '\n';
      linebuf[n] = 0;
    }
    if (l->line) str_buf_add_chr_not_exist_tail(l->line, '\n');
    log2_output(caller, flags, tag, linebuf, (int)n, l->line ? l->line->text : nullptr);
  }
  l->owner.store(0);
  l->busy.fetch_sub(1);
  return 0;
}

// Steps shared by the formatted and the ready-text call before the body.
int log_entry(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
              const char *fmt, va_list *ap, const char *text) {
  log2_errno_keep_t keep;
  if (g_log2_shutdown) return -1;
  log2_t *l = log2_get_ctx(log);
  if (tag && !*tag) tag = "tag";
  if (l->hook && !text) {
    va_list copy;
    va_copy(copy, *ap);
    l->hook(flags, tag, file, line, func, keep.saved(), fmt, copy);
    va_end(copy);
    return 0;
  }
  if ((flags & LOG_LEVEL_MASK) > l->level) return 0;
  return log_body(log, l, flags, tag, file, line, func, keep.saved(), fmt, ap, text);
}

}  // namespace

int log2_vprintf(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                 const char *fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  int r = log_entry(log, flags, tag, file, line, func, fmt ? fmt : "", &copy, nullptr);
  va_end(copy);
  return r;
}

int log2_printf(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = log_entry(log, flags, tag, file, line, func, fmt ? fmt : "", &ap, nullptr);
  va_end(ap);
  return r;
}

int log2_puts(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
              const char *text) {
  return log_entry(log, flags, tag, file, line, func, nullptr, nullptr, text ? text : "");
}

int log_vcall(int flags, const char *tag, const char *file, int line, const char *func, int ignored,
              const char *fmt, ...) {
  (void)ignored;
  va_list ap;
  va_start(ap, fmt);
  int r = log_entry(nullptr, flags, tag, file, line, func, fmt ? fmt : "", &ap, nullptr);
  va_end(ap);
  return r;
}

// The given OS error number stands in for errno during the call only; the
// caller's errno is kept.
int log_vcall_errno(int flags, const char *tag, const char *file, int line, const char *func, int os_errno,
                    const char *fmt, va_list ap) {
  log2_errno_keep_t keep;
  if (flags & LOG_FLAG_ERRNO) errno = os_errno;
  return log2_vprintf(nullptr, flags, tag, file, line, func, fmt, ap);
}

int log2_output(log2_t *log, int flags, const char *tag, const char *text, int len, const char *file_text) {
  log2_t *l = log2_get_ctx(log);
  int level = flags & LOG_LEVEL_MASK;
  if (level > l->level) return 0;
  if (len < 0) len = (int)strlen(text);
  char tagbuf[256];
  log2_copy(tagbuf, sizeof tagbuf, tag ? tag : "");
  if (l->sink_hi && l->sink_lo) (level <= LOG_LV_WARN ? l->sink_lo : l->sink_hi)(level, tagbuf, text, len);
  if (l->shell_on && l->shell_level >= level) log_shell_write(l, level, tagbuf, text, len);
  if (l->file_on) {
    const char *ft = file_text ? file_text : text;
    log_file_write(&l->file, level, tagbuf, ft, ft == text ? len : (int)strlen(ft));
  }
  if (l->syslog_on) log_net_write(&l->net, level, tagbuf, text, len);
  str_lines_add(&l->ring, text);
  if (level == LOG_LV_CRIT && !(flags & LOG_FLAG_NOEXIT)) exit(1);
  return 0;
}

int log2_output_raw(log2_t *log, int flags, const char *tag, const char *text, int len) {
  return log2_output(log, flags, tag, text, len, nullptr);
}
