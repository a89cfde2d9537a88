// Connections: a typed byte channel under a shell session (socket, stdio,
// named pipe, serial port, memory pipe) with read, write and close by type.
//
// Uses: the platform layer (libpal), the log call (liblog/log2.h) and, for the
// proxy file, the configuration (libconf/conf.h). Each connection type is one
// row of operations (read, write, close) in net_conn.cpp, filled by field name.
// Unit tests: tests/unit/libnet/ (against servers the tests start on 127.0.0.1).
#pragma once
#include <cstddef>

struct verror_t;

enum : int {
  NET_TCP_TYPE = 0,
  NET_TLS_TYPE = 1,
  NET_STDIO_TYPE = 2,
  NET_PIPE_SRV_TYPE = 3,
  NET_PIPE_CLI_TYPE = 4,
  NET_SERIAL_TYPE = 5,
  NET_MEM_TYPE = 6,
};

struct net_conn_t;
using net_ssl_read_fn = int (*)(net_conn_t *nc, void *buf, int n);
using net_ssl_write_fn = int (*)(net_conn_t *nc, const void *buf, int n);

// Checked while a socket waits: a true result aborts the wait.
struct net_abort_t {
  int abort;
  bool (*proc)(void *arg, int timeout_ms);
  void *arg;
};

// Owned by the caller, usually on its stack; zero it before use.
struct net_conn_t {
  int type;
  void *handle;         // socket handle (fd + 1), pipe or serial record; unused for stdio
  void *tls;            // TLS context, none unless a TLS layer is attached
  int read_timeout;     // milliseconds; also the write time-out of sockets
  int disconnected;     // the peer closed the socket
  int abort;            // socket reads and writes fail while set
  net_abort_t *abort_ctrl;
  net_ssl_read_fn ssl_read;
  net_ssl_write_fn ssl_write;
};

int net_init();
// Stops the socket event thread (sock_env_exit); 0.
int net_exit();

// Opens the connection named by a URL: "net://mem" is a memory pipe; tcp,
// tcps, http, https, qxp and qxps connect over TCP (directly or through a
// proxy). Query options: connect_timeout and read_timeout (seconds, 1..600,
// defaults 6 and 15), proxy (a name of the proxy file), proxy_url. A secure
// scheme fails with -37, as no TLS layer is attached here. 0, or negative
// with err filled (err is required).
int net_open2(net_conn_t *nc, const char *url, verror_t *err);
// The same with the connect time-out (ms, rounded up to whole seconds) put
// into the URL's query.
int net_open(net_conn_t *nc, const char *url, int connect_timeout_ms);

// The process-wide TLS procedures, and a connection's own pair; a TCP
// connection with a TLS context reads and writes through them.
void net_ssl_set_proc(net_ssl_read_fn read, net_ssl_write_fn write);
void net_conn_set_ssl_proc(net_conn_t *nc, net_ssl_read_fn read, net_ssl_write_fn write);

// The status recorded by this thread's last socket read or write that was
// aborted (-70); 0 before any.
int net_sock_last_status();
// The errno of the first write to the standard output that failed through a
// stdio connection; 0 while none failed.
int net_stdio_errno();

// A named-pipe server connection: waits until a client has connected; 0, or
// -1 when none could connect.
int net_pipe_wait_client(net_conn_t *nc);

// Bytes read, 0 at the end of data, or -1.
int net_read(net_conn_t *nc, void *buf, int n);
// Bytes written or -1; n = 0 writes nothing and returns 0. Stdio writes are
// flushed at once.
int net_write(net_conn_t *nc, const void *data, int n);
// 0, or -1 for a type that cannot be closed.
int net_close(net_conn_t *nc);
// The byte read with *got = 1; 0 with *got = 0 at the end of data; -1.
int net_getc(net_conn_t *nc, int *got);
// The first byte with the connection's read time-out, the rest with
// timeout_ms; the bytes read, 0 when nothing came, -1 on an error.
int net_readn(net_conn_t *nc, void *buf, int n, int timeout_ms);
// Writes one NUL byte.
int net_put0(net_conn_t *nc);
// One line ended by a line feed, a NUL or the end of data, carriage returns
// removed: its length; 1 for an empty line (a first LF or NUL); 0 at the end
// of data; -1 on an error or a line that does not fit in size - 1 bytes.
int net_gets(net_conn_t *nc, char *buf, int size);
// The same, ended only by NUL or the end of data.
int net_gets0(net_conn_t *nc, char *buf, int size);
// Formats into 8192 bytes and writes.
int net_printf(net_conn_t *nc, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
