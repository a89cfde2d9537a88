// The one log call of the program and the logger's public interface.
// The low byte of the flags is the level; a message passes when its level is
// at most the logger's level.
#pragma once
#include <cstdarg>

struct log2_t;

enum : int {
  LOG_LV_CRIT = 2,
  LOG_LV_ERR = 3,
  LOG_LV_WARN = 4,
  LOG_LV_NOTI = 5,
  LOG_LV_INFO = 6,
  LOG_LV_DBG = 7,
  LOG_LV_VERB = 8,
  LOG_FLAG_ERRNO = 0x100,   // append the text of the caller's errno
  LOG_FLAG_NOEXIT = 0x200,  // a crit message does not end the process
  LOG_FLAG_BSV = 0x400,     // also send to the binary log
  LOG_FLAG_BSV_ONLY = 0x800 // binary log only, no text line
};

int log2_printf(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                const char *fmt, ...) __attribute__((format(printf, 7, 8)));
int log2_vprintf(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
                 const char *fmt, va_list ap);
int log2_puts(log2_t *log, int flags, const char *tag, const char *file, int line, const char *func,
              const char *text);
int log2_ioctl(log2_t *log, int code, const void *value, int size);
int log2_set_level(log2_t *log, int level);
int log2_set_level_str(log2_t *log, const char *name);
int log2_get_level(log2_t *log);
void log2_exit(log2_t *log);

// Shorthand for the log call of the default logger at the calling place.
#define PL_LOG(flags, tag, ...) log2_printf(NULL, flags, tag, __FILE__, __LINE__, __func__, __VA_ARGS__)
