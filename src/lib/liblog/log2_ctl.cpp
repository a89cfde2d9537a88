// The logger's life and control: the default logger, creation and exit,
// control codes, level setters and the information getters.
#include <cstdio>
#include <cstring>
#include <new>

#include "liblog/log2_impl.h"
#include "liblog/log_bsv.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_thread_name.h"
#include "libpal/string/str_bound.h"

// Owns the default logger and carries out the control calls on a logger record. A null logger
// pointer means the default one, which log2_get_ctx finds and log2_default fills in on first use.
// The level and hook setters and log2_ioctl ask log2_closed first, so they return -1 once
// log2_exit has shut the default logger down. Loggers made by log2_new live on the heap and end
// with log2_exit, which frees them.
bool g_log2_shutdown = false;

namespace {

constinit log2_t g_default;
bool g_default_ready = false;

}  // namespace

void log2_reset(log2_t *l) {
  l->flags = LOG_PF_DEFAULT;
  l->level = LOG_LV_DBG;
  l->shell_on = true;
  l->shell_level = LOG_LV_DBG;
  l->file_on = false;
  l->syslog_on = false;
  l->sink_hi = l->sink_lo = nullptr;
  l->hook = nullptr;
  str_lines_init(&l->ring, l->ring_text, sizeof l->ring_text);
  log_file_init(&l->file);
  log_net_init(&l->net, l);
  // An existing builder is kept, so resetting a record twice does not lose the first allocation.
  if (l->line == nullptr) l->line = str_buf_new();
}

log2_t *log2_default() {
  if (!g_default_ready) {
    // Set before the reset, so a log2_default call made from within the reset gets the record
    // instead of starting another reset.
    g_default_ready = true;
    log2_reset(&g_default);
  }
  return &g_default;
}

log2_t *log2_new() {
  void *mem = os_malloc(sizeof(log2_t));
  if (mem == nullptr) return nullptr;
  // Placement new must come before log2_reset: it sets up the lock and atomics and makes line
  // null, which the reset reads.
  log2_t *l = new (mem) log2_t;
  log2_reset(l);
  return l;
}

log2_t *log2_get_ctx(log2_t *log) { return log ? log : log2_default(); }

// Other loggers never count as closed here, although log_entry tests g_log2_shutdown itself and so
// turns their log calls away too.
bool log2_closed(log2_t *log) { return g_log2_shutdown && (log == nullptr || log == &g_default); }

// The default logger shuts down once and keeps its storage (and its static
// lock, which late callers may still take); another logger is freed.
void log2_exit(log2_t *log) {
  if (log == nullptr || log == &g_default) {
    if (g_log2_shutdown) return;
    log2_t *l = log2_default();
    {
      mutex_guard_t hold(&l->lock);
      // Marked under the lock and before anything is closed: a log call waiting in log_body checks
      // log2_closed once it gets the lock and leaves before it touches the freed builder.
      g_log2_shutdown = true;
      log2_bsv_close(l, true);
      log_net_close(&l->net);
      log_file_close(&l->file);
      str_buf_free(l->line);
      l->line = nullptr;
    }
    os_thread_name_exit();
    return;
  }
  // The caller must make sure that no thread still uses this logger, because its lock goes too.
  // The explicit destructor call pairs with the placement new in log2_new.
  log2_bsv_close(log, false);
  log_net_close(&log->net);
  log_file_close(&log->file);
  str_buf_free(log->line);
  mutex_exit(&log->lock);
  log->~log2_t();
  os_free(log);
}

bool pl_log_exit() {
  log2_exit(nullptr);
  return true;
}

namespace {

bool on_value(const void *value) { return value && *static_cast<const int *>(value) != 0; }

}  // namespace

// The code decides what value points to: an int, a uint32_t, a text or, for the sinks, the
// function itself. Only LOG_CTL_GET_LEVEL looks at size.
int log2_ioctl(log2_t *log, int code, const void *value, int size) {
  if (log2_closed(log)) return -1;
  log2_t *l = log2_get_ctx(log);
  switch (code) {
    case LOG_CTL_LEVEL:
      if (!value) return -1;
      l->level = *static_cast<const int *>(value);
      return 0;
    case LOG_CTL_FLAGS:
      if (!value) return -1;
      l->flags = *static_cast<const uint32_t *>(value);
      return 0;
    case LOG_CTL_LEVEL_STR:
    case LOG_CTL_SHELL_LEVEL: {
      // log_level_2_int prints the message for an unknown name.
      int v = log_level_2_int(static_cast<const char *>(value));
      if (v < 0) return -1;
      (code == LOG_CTL_LEVEL_STR ? l->level : l->shell_level) = v;
      return 0;
    }
    case LOG_CTL_FLAGS_STR:
      l->flags = log_flags_2_int(static_cast<const char *>(value));
      return 0;
    // log2_output calls the sinks only when both are set, so installing one alone has no effect
    // yet.
    case LOG_CTL_SINK_HI: l->sink_hi = reinterpret_cast<log2_sink_fn>(const_cast<void *>(value)); return 0;
    case LOG_CTL_SINK_LO: l->sink_lo = reinterpret_cast<log2_sink_fn>(const_cast<void *>(value)); return 0;
    case LOG_CTL_GET_LEVEL:
      if (!value || size < 4) return -1;
      *static_cast<int *>(const_cast<void *>(value)) = l->level;
      return 0;
    case LOG_CTL_FILE:
    case LOG_CTL_FILE_DIR:
    case LOG_CTL_FILE_SIZE:
    case LOG_CTL_FILE_NUM:
    case LOG_CTL_FILE_KEY:
      return log_file_ioctl(&l->file, code, value);
    case LOG_CTL_SYSLOG: return log_net_open(&l->net, static_cast<const char *>(value));
    case LOG_CTL_BSVLOG: return log2_bsv_open(l, static_cast<const char *>(value));
    case LOG_CTL_SHELL_ON: l->shell_on = on_value(value); return 0;
    case LOG_CTL_FILE_ON: l->file_on = on_value(value); return 0;
    case LOG_CTL_SYSLOG_ON: l->syslog_on = on_value(value); return 0;
    default: fprintf(stderr, "Invalid command code=%d\n", code); return -1;
  }
}

int log2_set_level(log2_t *log, int level) {
  if (log2_closed(log)) return -1;
  log2_t *l = log2_get_ctx(log);
  // log2_output checks both levels for the shell, so raising level alone would not show more
  // there. LOG_CTL_LEVEL_STR, by contrast, leaves shell_level as it was.
  l->level = l->shell_level = level;
  return 0;
}

int log2_set_level_str(log2_t *log, const char *name) {
  int v = log_level_2_int(name);
  return v < 0 ? -1 : log2_set_level(log, v);
}

int log2_get_level(log2_t *log) { return log2_get_ctx(log)->level; }
const char *log2_get_level_str(log2_t *log) { return log_level_2_str(log2_get_level(log)); }

int log2_set_file(log2_t *log, const char *path) {
  int r = log2_ioctl(log, LOG_CTL_FILE, path, 0);
  int on = 1;
  log2_ioctl(log, LOG_CTL_FILE_ON, &on, sizeof on);
  return r;
}

// While a hook is set, log_entry gives it each formatted message before the level test and writes
// nothing itself; log2_puts texts bypass it. Null restores normal output.
int log2_set_hook(log2_t *log, log2_hook_fn hook) {
  if (log2_closed(log)) return -1;
  log2_get_ctx(log)->hook = hook;
  return 0;
}

int log2_set_thread_name(const char *name) {
  if (name == nullptr) {
    os_thread_name_del();
    return 0;
  }
  return os_thread_name_set(name);
}

size_t log2_copy(char *dst, size_t size, const char *src) {
  return size == 0 ? 0 : (size_t)str_safecopy_len(dst, src, size);
}
