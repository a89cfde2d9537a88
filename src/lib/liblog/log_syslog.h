// The logger's syslog output: one message per line to a syslog server over
// UDP or TCP, with the message formatter and the facility/priority words.
#pragma once

struct log2_t;

enum : int { LOG_NET_KIND_DGRAM = 2, LOG_NET_KIND_STREAM = 4 };
enum : int { LOG_NET_OFF = 0, LOG_NET_CONFIGURED = 1, LOG_NET_CONNECTED = 2 };

// One syslog destination inside its logger. Invariant: fd >= 0 exactly when
// state is LOG_NET_CONNECTED.
struct log_net_t {
  char url[8192];   // as configured
  char host[8192];
  int port;         // 0 when the URL has none
  int kinds;        // LOG_NET_KIND_STREAM for "tcp", else LOG_NET_KIND_DGRAM
  int fd;
  int state;
  log2_t *log;      // its prefix flags tell how much time prefix a line carries
};

void log_net_init(log_net_t *n, log2_t *log);
// Configures the destination; 0, or -1 when the URL does not parse.
int log_net_open(log_net_t *n, const char *url);
void log_net_close(log_net_t *n);
// Sends one finished line; connects first and reconnects once after a failed
// send. The bytes sent, 0 when not configured, or -1.
int log_net_write(log_net_t *n, int level, const char *tag, const char *line, int len);

// A connected socket descriptor to host (port text, or NULL for the syslog
// services), trying a datagram socket when kinds has 2, then a stream socket
// when it has 4; -1 with the reason on the standard error.
int syslog_open(const char *host, const char *port, int kinds);
// Formats "<pri>Mmm dd hh:mm:ss host tag[pid]: line" and sends it with its
// NUL; the bytes sent or -1. The logger's time prefix is cut from the line.
int syslog_write(log2_t *log, int fd, const char *priority, const char *tag, const char *line);

struct syslog_code_t {
  const char *name;
  int value;
};
extern const syslog_code_t syslog_facility_names[];  // ended by a NULL name
extern const syslog_code_t syslog_priority_names[];
// A word (case ignored) or a decimal number of the table; -1 otherwise.
int syslog_decode(const char *name, const syslog_code_t *table);
