// The logger's file output: a size-capped text log file (or a pcap file of
// binary log records when its name ends in ".pcap") with its directory, mode,
// number of files kept and stream key.
#pragma once
#include <cstddef>

struct qxfile_t;

enum : int { LOG_FILE_KIND_PCAP = 1, LOG_FILE_KIND_TEXT = 2 };
enum : int { LOG_FILE_MAX_SIZE_DEFAULT = 0x200000, LOG_FILE_MAX_SIZE_MIN = 1024 };

// One log file's state inside its logger. Invariants: path is empty while no
// file is open; fp is set only for a text file and pcap only for a pcap file;
// max_size >= 1024.
struct log_file_t {
  char path[4096];     // absolute path of the open file
  char pattern[4096];  // the configured name with ${name} turned into "?*"
  char dir[4096];      // log directory, empty when none
  char key[128];       // stream key, empty when none
  char mode[2];        // "w" or "a"
  int max_size;
  int kind;
  void *pcap;      // pcap writer of a pcap file
  qxfile_t *fp;    // stream of a text file
};

void log_file_init(log_file_t *f);
// A relative directory is taken below the executable's directory; it is made
// with its missing parents. 0.
int log_file_set_dir(log_file_t *f, const char *dir);
int log_file_set_mode(log_file_t *f, const char *mode);  // "a" or "w"; else -1
int log_file_set_max_size(log_file_t *f, int size);      // at least 1024
// Keeps the newest count files of the directory that match the name pattern
// (count above 1, a directory and a pattern set); acts once, when called.
int log_file_set_max_num(log_file_t *f, int count);
int log_file_set_key(log_file_t *f, const char *key);
// Closes the current file and opens name; 0, or -1 (no file open then).
int log_file_open(log_file_t *f, const char *name);
// Writes one line with its header; 0, or -1 when the file could not be written.
int log_file_write(log_file_t *f, int level, const char *tag, const char *text, int len);
void log_file_close(log_file_t *f);

const char *log_file_get_path(const log_file_t *f);
int log_file_get_max_size(const log_file_t *f);
int log_file_get_fd(const log_file_t *f);  // -1 without an open text file

// The logger's control codes 20 to 24 (path, directory, const int * size cap,
// const int * number of files, key); the result of the operation, -1 for a
// missing value or another code.
int log_file_ioctl(log_file_t *f, int code, const void *value);
