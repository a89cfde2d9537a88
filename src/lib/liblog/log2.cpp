// The log call: level filter, line prefix and the console output on the
// standard error. errno is never changed by logging.
#include "liblog/log2.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

// A message must pass level to be formatted at all, and then console_level to be printed.
struct log2_t {
  int level = LOG_LV_DBG;
  int console_level = LOG_LV_DBG;
  bool console_on = true;
  unsigned flags = 0x27;
};

static log2_t g_default_log;
// Set once by log2_exit and never cleared; from then on log calls and level changes return -1 for
// every logger, not just the default one.
static bool g_log_shutdown = false;

static log2_t *log_ctx(log2_t *log) { return log ? log : &g_default_log; }

// The index is the level number, so err is 3. Levels 0 and 1 have no name, and searches must start
// at 2 because strcmp cannot take the null entries.
static constexpr const char *kLevelNames[] = {nullptr, nullptr, "crit", "err", "warn", "noti", "info", "dbg", "verb"};

static int level_from_name(const char *name) {
  for (int i = 2; i <= 8; i++)
    if (name && strcmp(name, kLevelNames[i]) == 0) return i;
  fprintf(stderr, "error: invalid level [%s]\n", name ? name : "");
  return -1;
}

int log2_vprintf(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                 const char *fmt, va_list ap) {
  (void)tag, (void)file, (void)line;
  // Taken before anything else, since the time, formatting and output calls below may change
  // errno; both the appended error text and the final restore use this copy.
  int saved = errno;
  if (g_log_shutdown) return -1;
  log2_t *l = log_ctx(log);
  // The low byte is the level and higher bits are message flags: 0x103 is level 3 with the errno
  // text. A filtered message returns 0, like a printed one.
  int level = flags & 0xff;
  if (level > l->level) return 0;
  char msg[8192];
  vsnprintf(msg, sizeof msg, fmt, ap);
  char text[8192 + 512];
  size_t n = 0;
  if (l->flags & 0x02) {
    time_t t = time(nullptr);
    struct tm tm;
    localtime_r(&t, &tm);
    n += snprintf(text + n, sizeof text - n, "%02d:%02d:%02d ", tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  if (l->flags & 0x01) n += snprintf(text + n, sizeof text - n, "[%u] ", (unsigned)syscall(SYS_gettid));
  if ((l->flags & 0x04) && func) n += snprintf(text + n, sizeof text - n, "%s(): ", func);
  n += snprintf(text + n, sizeof text - n, "%s", msg);
  if (flags & LOG_FLAG_ERRNO) n += snprintf(text + n, sizeof text - n, "%s\n", strerror(saved));
  // snprintf returns the length it wanted to write, so n is cut back to what the buffer holds
  // before it serves as an index.
  if (n >= sizeof text) n = sizeof text - 1;
  // A message that brings its own newline gets no second one, and an empty message still makes a
  // line.
  if (n == 0 || text[n - 1] != '\n') {
    if (n + 1 < sizeof text) text[n++] = '\n', text[n] = 0;
  }
  if (l->console_on && level <= l->console_level) {
    fwrite(text, 1, n, stderr);
    fflush(stderr);
  }
  errno = saved;
  return 0;
}

int log2_printf(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = log2_vprintf(log, flags, tag, file, line, func, fmt, ap);
  va_end(ap);
  return r;
}

int log2_puts(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
              const char *text) {
  // Passing the text as an argument keeps percent signs in it from being read as conversions.
  return log2_printf(log, flags, tag, file, line, func, "%s", text);
}

int log2_ioctl(log2_t *log, int code, const void *value, int size) {
  (void)size;
  if (g_log_shutdown) return -1;
  log2_t *l = log_ctx(log);
  switch (code) {
    // The console level stays as it is: raising level to 8 here still prints no verb lines while
    // console_level is 7.
    case 1: l->level = *static_cast<const int *>(value); return 0;
    case 2: l->flags = *static_cast<const unsigned *>(value); return 0;
    case 3:
    case 4: {
      int v = level_from_name(static_cast<const char *>(value));
      if (v < 0) return -1;
      (code == 3 ? l->level : l->console_level) = v;
      return 0;
    }
    case 40: l->console_on = *static_cast<const int *>(value) != 0; return 0;
    default: fprintf(stderr, "Invalid command code=%d\n", code); return -1;
  }
}

int log2_set_level(log2_t *log, int level) {
  if (g_log_shutdown) return -1;
  log_ctx(log)->level = log_ctx(log)->console_level = level;
  return 0;
}

int log2_set_level_str(log2_t *log, const char *name) {
  int v = level_from_name(name);
  // An unknown name changes neither level.
  return v < 0 ? -1 : log2_set_level(log, v);
}

int log2_get_level(log2_t *log) { return log_ctx(log)->level; }

void log2_exit(log2_t *log) {
  if (log == nullptr) g_log_shutdown = true;
}
