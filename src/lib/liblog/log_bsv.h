// The logger's binary-record hook: every log message as a binary record (its
// readers, the pcap log file and the binary log sender), supplied by the
// binary record layer when the program builds it in.
#pragma once

struct log2_t;

// Every member is required.
struct log_bsv_ops_t {
  // Receives (flags, tag, file, line, func, message) of every log message.
  int (*write_log)(int flags, const char *tag, const char *file, int line, const char *func, const char *msg);
  void (*readers_exit)();  // closes every reader of binary records
  // The binary log sender of one logger: created closed, with its defaults.
  void *(*sender_new)();
  int (*sender_open)(void *sender, const char *url);  // 0, or -1
  void (*sender_free)(void *sender);                  // closes, then frees
  const char *(*sender_url)(const void *sender);      // "" when closed
};

// Registers the hook (NULL removes it). Without one the binary log URL is
// refused and no binary records are made.
void log2_set_bsv_ops(const log_bsv_ops_t *ops);
const log_bsv_ops_t *log2_bsv_ops();

// Pieces of the logger (under its lock).
void log2_bsv_write(int flags, const char *tag, const char *file, int line, const char *func, const char *msg);
int log2_bsv_open(log2_t *l, const char *url);
void log2_bsv_close(log2_t *l, bool readers);
const char *log2_bsv_url(const log2_t *l);
