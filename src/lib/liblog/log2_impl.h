// The logger record and the helpers shared by the logger's files; nothing
// outside src/lib/liblog includes this header.
#pragma once
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "liblog/log2.h"
#include "liblog/log_file.h"
#include "liblog/log_syslog.h"
#include "libpal/os/posix/os_mutex.h"
#include "libpal/string/str_buf.h"
#include "libpal/string/str_lines.h"

// One logger. The default logger lives in static storage so that its lock
// outlives its shutdown: threads that log late find the shutdown mark under
// a lock that still exists. Invariant: owner is non-zero only while busy.
struct log2_t {
  std::atomic<int> busy{0};
  std::atomic<unsigned> owner{0};
  mutex_t lock = MUTEX_INITIALIZER;
  uint32_t flags = LOG_PF_DEFAULT;
  int level = LOG_LV_DBG;
  bool shell_on = true;
  int shell_level = LOG_LV_DBG;
  bool file_on = false;
  bool syslog_on = false;
  log2_sink_fn sink_hi = nullptr;  // levels above 4
  log2_sink_fn sink_lo = nullptr;  // levels up to 4
  log2_hook_fn hook = nullptr;
  str_lines_t ring = {};  // the newest whole lines, over ring_text
  char ring_text[1024] = {};
  // Line builder: what the log file receives for a line (function prefix,
  // message, OS error text, newline). Null only when its allocation failed
  // or after exit.
  str_buf_t *line = nullptr;
  log_file_t file = {};  // the log file output
  log_net_t net = {};    // the syslog output; refers back to this logger
  void *bsv = nullptr;    // the binary log sender (log_bsv.h), created on first use
};

// Process-wide state of the logger family.
extern bool g_log2_shutdown;
log2_t *log2_default();
void log2_reset(log2_t *l);  // the defaults of a new logger
// True for the default logger (null or itself) once it has been shut down.
bool log2_closed(log2_t *log);

// Keeps errno for the caller: restored on every return path.
class log2_errno_keep_t {
 public:
  log2_errno_keep_t() : saved_(errno) {}
  ~log2_errno_keep_t() { errno = saved_; }
  int saved() const { return saved_; }

 private:
  int saved_;
};

// A configuration document as the logger reads it: get gives the value of
// (section, key), or null when absent.
struct log2_conf_src_t {
  const char *(*get)(void *doc, const char *section, const char *key);
  void *doc;
};
void log2_conf_apply(log2_t *l, const log2_conf_src_t &src, const char *section);
// The URL for messages: no password, key values masked (out: 8192 bytes).
const char *log2_mask_url(const char *url, char *out, size_t size);

// Copies what fits of src to dst (size bytes with the NUL); the new length.
size_t log2_copy(char *dst, size_t size, const char *src);
