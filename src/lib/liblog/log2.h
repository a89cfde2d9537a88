// The one log call of the program and the logger's public interface: levels,
// message flags, line-prefix flags, control codes and the name helpers.
//
// Uses: the platform layer (libpal) and, for its settings, the configuration's
// conf.h; the platform uses this header only (tests/lint/layers.txt).
// Unit tests: tests/unit/liblog/ (the call, levels, control) and
// tests/unit/liblog_out/ (the file and syslog outputs).
#pragma once
#include <cstdarg>
#include <cstdint>

struct log2_t;

// Levels (the low byte of the flags word) and the message flags above it,
// in one enumeration so that callers can combine them. A message passes when
// its level is at most the logger's level.
enum : int {
  LOG_LV_CRIT = 2,
  LOG_LV_ERR = 3,
  LOG_LV_WARN = 4,
  LOG_LV_NOTI = 5,
  LOG_LV_INFO = 6,
  LOG_LV_DBG = 7,
  LOG_LV_VERB = 8,
  LOG_LEVEL_MASK = 0xff,
  LOG_FLAG_ERRNO = 0x100,     // append the text of the caller's errno
  LOG_FLAG_NOEXIT = 0x200,    // a crit message does not end the process
  LOG_FLAG_BSV = 0x400,       // also send to the binary log
  LOG_FLAG_BSV_ONLY = 0x800,  // binary log only, no text line
};

// Line-prefix flags of a logger (control code 2, or words through code 5).
enum : unsigned {
  LOG_PF_TID = 0x01,        // "[%u] " thread id
  LOG_PF_TIME = 0x02,       // "hh:mm:ss "
  LOG_PF_FUNC = 0x04,       // "%s(): " function name
  LOG_PF_FILE = 0x08,       // "[%s:%d] " source file and line
  LOG_PF_FILE_BASE = 0x10,  // the file cut to its last component
  LOG_PF_COLOUR = 0x20,     // console lines coloured by level
  LOG_PF_TIME_MS = 0x40,    // "hh:mm:ss.mmm " (LOG_PF_TIME wins when both are set)
  LOG_PF_TID_NAME = 0x80,   // "[%s] " registered thread name and id
  LOG_PF_DEFAULT = 0x27,
};

// Control codes of log2_ioctl. Numbers, flags and switches are passed by
// pointer (int, uint32_t, int 0/1), names and paths as texts, callbacks as
// the function pointer itself.
enum : int {
  LOG_CTL_LEVEL = 1,          // const int *
  LOG_CTL_FLAGS = 2,          // const uint32_t *
  LOG_CTL_LEVEL_STR = 3,      // level name; the console level stays
  LOG_CTL_SHELL_LEVEL = 4,    // level name of the console
  LOG_CTL_FLAGS_STR = 5,      // prefix words separated by '|'
  LOG_CTL_SINK_HI = 6,        // log2_sink_fn for levels above 4
  LOG_CTL_SINK_LO = 7,        // log2_sink_fn for levels up to 4
  LOG_CTL_GET_LEVEL = 8,      // int * receives the level; size >= 4
  LOG_CTL_FILE = 20,          // opens the log file
  LOG_CTL_FILE_DIR = 21,
  LOG_CTL_FILE_SIZE = 22,     // const int *
  LOG_CTL_FILE_NUM = 23,      // const int *
  LOG_CTL_FILE_KEY = 24,
  LOG_CTL_BSVLOG = 30,        // binary log URL
  LOG_CTL_SYSLOG = 31,        // syslog URL
  LOG_CTL_SHELL_ON = 40,      // const int *
  LOG_CTL_FILE_ON = 42,       // const int *
  LOG_CTL_SYSLOG_ON = 43,     // const int *
};

// Sinks receive every finished line: (level, tag, text, length).
using log2_sink_fn = void (*)(int level, const char *tag, const char *text, int len);
// A hook takes every log2_printf/log2_vprintf call in place of the logger.
using log2_hook_fn = int (*)(int flags, const char *tag, const char *file, int line, const char *func,
                             int os_errno, const char *fmt, va_list ap);

struct log2_info_t {
  int level;
  uint32_t flags;
  int shell_on;
  int file_on;
  char file_name[4096];
  int file_max_size;
  int syslog_on;
  char syslog_url[8192];
  char bsvlog_url[8192];
};

// The log call and its variants. A null logger is the default logger.
// All return 0, or -1 once the default logger has been shut down.
int log2_printf(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                const char *fmt, ...) __attribute__((format(printf, 7, 8)));
int log2_vprintf(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                 const char *fmt, va_list ap) __attribute__((format(printf, 7, 0)));
int log2_puts(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
              const char *text);
int log_vcall(int flags, const char *tag, const char *file, int line, const char *func, int ignored,
              const char *fmt, ...) __attribute__((format(printf, 7, 8)));
int log_vcall_errno(int flags, const char *tag, const char *file, int line, const char *func, int os_errno,
                    const char *fmt, va_list ap) __attribute__((format(printf, 7, 0)));

// Hex dumps (the "%08X " lines with their character column). Length -1
// means a NUL-terminated text. log2_hexdump logs the text and then the dump
// in one message; log2_hexdump_fmt formats the text first (8192 bytes);
// log2_hexdump_lines logs one line per 16 bytes; log2_hexdump_print writes
// the lines to the standard error without the logger.
int log2_hexdump(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                 const void *data, int length, const char *text);
int log2_hexdump_fmt(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                     const void *data, int length, const char *fmt, ...) __attribute__((format(printf, 9, 10)));
int log2_hexdump_lines(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                       const void *data, int length);
int log2_hexdump_print(void *ignored, const void *data, int length);

// Routes a finished line to the sinks, the console, the log file, syslog and
// the recent-lines ring. Only for use inside the log call (holds no lock).
// len -1 means strlen(text); file_text null means the line itself.
int log2_output(log2_t *log, int flags, const char *tag, const char *text, int len, const char *file_text);
int log2_output_raw(log2_t *log, int flags, const char *tag, const char *text, int len);

// Control; 0, or -1 for a bad code, value or state.
int log2_ioctl(log2_t *log, int code, const void *value, int size);

// Creation and shutdown. log2_exit(NULL) shuts the default logger down once;
// every later log call returns -1.
log2_t *log2_new();
log2_t *log2_get_ctx(log2_t *log);
void log2_exit(log2_t *log);
bool pl_log_exit();

int log2_set_level(log2_t *log, int level);  // level and console level
int log2_set_level_str(log2_t *log, const char *name);
int log2_get_level(log2_t *log);
const char *log2_get_level_str(log2_t *log);
int log2_set_file(log2_t *log, const char *path);
const char *log2_get_last_log(log2_t *log);
const char *log2_get_file_name(log2_t *log);
int log2_get_file_fd(log2_t *log);
int log2_get_info(log2_t *log, log2_info_t *out);
char *log2_dump(log2_t *log);  // new text, freed with os_free
int log2_set_hook(log2_t *log, log2_hook_fn hook);
int log2_set_thread_name(const char *name);

// Configuration from an INI section "log" (or "log_<name>").
log2_t *log2_init_imp(const char *type, const char *doc, const char *name);
log2_t *log2_init_file(const char *path, const char *name);
log2_t *log2_init_str(const char *text, const char *name);

// Level names ("crit".."verb"), display names ("CRIT".."VERB") and flag words.
int log_level_2_int(const char *name);
const char *log_level_2_str(int level);
int log_prefix_2_int(const char *name);
const char *log_prefix_2_str(int level);
const char *log_syslog_2_str(int level);
unsigned log_flags_2_int(const char *words);
const char *log_level_list();
const char *log_level_table_text();

// The logger's own trace on the standard error (QX_LOG_DBG or "debug=1").
void log_dbg_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
bool log_dbg_enabled();

// The console output: the text on the standard error, coloured by level.
int log_shell_write(log2_t *log, int level, const char *tag, const char *text, int len);

// Shorthand for the log call of the default logger at the calling place.
#define PL_LOG(flags, tag, ...) log2_printf(NULL, flags, tag, __FILE__, __LINE__, __func__, __VA_ARGS__)
