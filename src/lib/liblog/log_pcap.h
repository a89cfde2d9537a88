// The log file's pcap form: binary log records written to a pcap file through
// a writer that the binary record layer supplies, and the receiver hook.
#pragma once

struct log_file_t;

// Receiver of every binary log record: (flags, record, length, context).
using log_pcap_proc_fn = int (*)(int flags, const void *record, int len, void *ctx);

// The pcap writer for records of the type "log", supplied by the binary
// record layer once it is built in. Every member is required.
struct log_pcap_ops_t {
  void *(*open)(const char *path, int append);  // a writer, or NULL
  int (*write)(void *writer, const void *record, int len);
  int (*set_fsize)(void *writer, int cap);
  int (*flush)(void *writer);
  void (*close)(void *writer);
  // Installs the receiver of binary log records, or with NULL removes it.
  void (*set_receiver)(log_pcap_proc_fn proc, void *ctx);
};

// Registers the writer (NULL removes it). Without one a ".pcap" log file
// cannot be opened.
void log_pcap_set_ops(const log_pcap_ops_t *ops);
// Opens f->path as a pcap file (appending for mode "a") and makes f the
// receiver of binary log records; 0, or -1.
int log_pcap_open(log_file_t *f);
// Removes the receiver when it is f, then closes the writer.
void log_pcap_close(log_file_t *f);
// The receiver: writes the record, applies the size cap and flushes.
int log_pcap_proc(int flags, const void *record, int len, void *ctx);
