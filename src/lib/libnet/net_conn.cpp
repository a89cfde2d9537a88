// Reading, writing and closing a connection through its type's operations:
// sockets (with the TLS hooks), stdio, named pipes, serial ports and memory
// pipes; a new connection type is one more row of the table.
#include "libnet/net_conn.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "libnet/net_mem.h"
#include "libnet/net_sock.h"
#include "libnet/sock_event.h"
#include "liblog/log2.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/os/posix/os_npipe.h"
#include "libpal/os/posix/os_serial.h"

// The errno of the first failed write of the standard output, 0 while none failed.
static int g_stdio_errno;

int net_init() { return 0; }

int net_exit() {
  sock_env_exit();
  return 0;
}

// None are set in this program: a TLS context without procedures is a fault.
static net_ssl_read_fn g_ssl_read_proc;
static net_ssl_write_fn g_ssl_write_proc;

void net_ssl_set_proc(net_ssl_read_fn read, net_ssl_write_fn write) {
  g_ssl_read_proc = read;
  g_ssl_write_proc = write;
}

void net_conn_set_ssl_proc(net_conn_t *nc, net_ssl_read_fn read, net_ssl_write_fn write) {
  if (nc == nullptr) return;
  nc->ssl_read = read;
  nc->ssl_write = write;
}

// TCP with or without TLS: the TLS procedures once a TLS context is
// attached, else the socket itself.
static int tcp_read(net_conn_t *nc, void *buf, int n) {
  if (nc->tls == nullptr) return net_sock_read(nc, buf, n);
  net_ssl_read_fn f = nc->ssl_read ? nc->ssl_read : g_ssl_read_proc;
  PL_ASSERT_TAG("net", f != nullptr, "g_ssl_read_proc");
  return f(nc, buf, n);
}

static int tcp_write(net_conn_t *nc, const void *data, int n) {
  if (nc->tls == nullptr) return net_sock_write(nc, data, n);
  net_ssl_write_fn f = nc->ssl_write ? nc->ssl_write : g_ssl_write_proc;
  PL_ASSERT_TAG("net", f != nullptr, "g_ssl_write_proc");
  return f(nc, data, n);
}

static int tcp_close(net_conn_t *nc) {
  if (nc->handle != nullptr) sock_close((os_socket_t)(intptr_t)nc->handle);
  nc->handle = nullptr;
  return 0;
}

// The serial handle is the descriptor plus one.
static int serial_fd(const net_conn_t *nc) { return (int)((intptr_t)nc->handle - 1); }

static int serial_read(net_conn_t *nc, void *buf, int n) {
  if (nc->handle == nullptr) return -1;
  return (int)os_serial_read(serial_fd(nc), buf, (size_t)n, nc->read_timeout);
}

static int serial_write(net_conn_t *nc, const void *data, int n) {
  if (nc->handle == nullptr) return -1;
  return (int)os_serial_write(serial_fd(nc), data, (size_t)n);
}

static int mem_read(net_conn_t *nc, void *buf, int n) {
  return net_mem_read(static_cast<net_mem_pipe_t *>(nc->handle), buf, n);
}

static int mem_write(net_conn_t *nc, const void *data, int n) {
  return net_mem_write(static_cast<net_mem_pipe_t *>(nc->handle), data, n);
}

static int mem_close(net_conn_t *nc) {
  net_mem_free(static_cast<net_mem_pipe_t *>(nc->handle));
  nc->handle = nullptr;
  return 0;
}

static int stdio_read(net_conn_t *, void *buf, int n) {
  size_t got = fread(buf, 1, (size_t)n, stdin);
  if (got == 0 && ferror(stdin)) {
    clearerr(stdin);
    return -1;
  }
  return (int)got;
}

static int stdio_write(net_conn_t *, const void *data, int n) {
  size_t put = fwrite(data, 1, (size_t)n, stdout);
  if (fflush(stdout) != 0 || put != (size_t)n) {
    if (g_stdio_errno == 0) g_stdio_errno = errno ? errno : EIO;
    return -1;
  }
  return (int)put;
}

int net_stdio_errno() { return g_stdio_errno; }

// The handles of these types belong to whoever made them: closing the
// connection leaves them open.
static int close_keep_handle(net_conn_t *) { return 0; }

// The named-pipe types: the handle is the server or client record. A
// server reads and writes only with a client connected; its failures are
// logged and give 0, which a reader takes for the end of the client's data.
static int npipe_read(net_conn_t *nc, void *buf, int n) {
  if (nc->type == NET_PIPE_SRV_TYPE) {
    auto *srv = static_cast<os_name_pipe_srv_t *>(nc->handle);
    if (srv == nullptr || srv->rfd <= 0 || os_name_pipe_srv_check(srv) != 0) return -1;
    ssize_t r = os_name_pipe_srv_read(srv, buf, (size_t)n);
    if (r < 0) {
      PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "net", "os_name_pipe_srv_read error: ");
      return 0;
    }
    return (int)r;
  }
  auto *cli = static_cast<os_name_pipe_cli_t *>(nc->handle);
  if (cli == nullptr) return -1;
  return (int)os_name_pipe_cli_read(cli, buf, (size_t)n);
}

static int npipe_write(net_conn_t *nc, const void *data, int n) {
  if (nc->type == NET_PIPE_SRV_TYPE) {
    auto *srv = static_cast<os_name_pipe_srv_t *>(nc->handle);
    if (srv == nullptr || srv->wfd <= 0 || os_name_pipe_srv_check(srv) != 0) return -1;
    ssize_t r = os_name_pipe_srv_write(srv, data, (size_t)n);
    if (r < 0) {
      PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "net", "os_name_pipe_srv_write error: ");
      return 0;
    }
    return (int)r;
  }
  auto *cli = static_cast<os_name_pipe_cli_t *>(nc->handle);
  if (cli == nullptr) return -1;
  return (int)os_name_pipe_cli_write(cli, data, (size_t)n);
}

int net_pipe_wait_client(net_conn_t *nc) {
  if (nc == nullptr || nc->type != NET_PIPE_SRV_TYPE || nc->handle == nullptr) return -1;
  return os_name_pipe_srv_is_connect(static_cast<os_name_pipe_srv_t *>(nc->handle)) ? 0 : -1;
}

namespace {

// What one type of connection does; a null operation fails with -1.
struct net_ops_t {
  int (*read)(net_conn_t *nc, void *buf, int n);
  int (*write)(net_conn_t *nc, const void *data, int n);
  int (*close)(net_conn_t *nc);
};

struct net_type_row_t {
  int type;
  net_ops_t ops;
};

// The serial type has no close: its descriptor belongs to whoever opened it,
// and closing the connection reports -1.
constexpr net_type_row_t kTypes[] = {
    {NET_TCP_TYPE, {.read = tcp_read, .write = tcp_write, .close = tcp_close}},
    {NET_TLS_TYPE, {.read = tcp_read, .write = tcp_write, .close = tcp_close}},
    {NET_STDIO_TYPE, {.read = stdio_read, .write = stdio_write, .close = close_keep_handle}},
    {NET_PIPE_SRV_TYPE, {.read = npipe_read, .write = npipe_write, .close = close_keep_handle}},
    {NET_PIPE_CLI_TYPE, {.read = npipe_read, .write = npipe_write, .close = close_keep_handle}},
    {NET_SERIAL_TYPE, {.read = serial_read, .write = serial_write, .close = nullptr}},
    {NET_MEM_TYPE, {.read = mem_read, .write = mem_write, .close = mem_close}},
};

constexpr net_ops_t kNone = {.read = nullptr, .write = nullptr, .close = nullptr};

const net_ops_t &ops_of(const net_conn_t *nc) {
  for (const auto &row : kTypes)
    if (row.type == nc->type) return row.ops;
  return kNone;
}

}  // namespace

int net_read(net_conn_t *nc, void *buf, int n) {
  if (nc == nullptr || buf == nullptr || n < 0) return -1;
  if (n == 0) return 0;
  const net_ops_t &ops = ops_of(nc);
  return ops.read ? ops.read(nc, buf, n) : -1;
}

int net_write(net_conn_t *nc, const void *data, int n) {
  if (nc == nullptr || n < 0 || (data == nullptr && n > 0)) return -1;
  if (n == 0) return 0;
  const net_ops_t &ops = ops_of(nc);
  return ops.write ? ops.write(nc, data, n) : -1;
}

int net_close(net_conn_t *nc) {
  if (nc == nullptr) return -1;
  nc->disconnected = 0;
  nc->abort = 0;
  const net_ops_t &ops = ops_of(nc);
  return ops.close ? ops.close(nc) : -1;
}

int net_getc(net_conn_t *nc, int *got) {
  unsigned char c;
  *got = 0;
  int r = net_read(nc, &c, 1);
  if (r < 0) return -1;
  if (r == 0) return 0;
  *got = 1;
  return c;
}

int net_readn(net_conn_t *nc, void *buf, int n, int timeout_ms) {
  if (nc == nullptr || buf == nullptr || n <= 0) return n == 0 ? 0 : -1;
  int r = net_read(nc, buf, 1);
  if (r <= 0 || n == 1) return r;
  const int saved = nc->read_timeout;
  nc->read_timeout = timeout_ms;
  int rest = net_read(nc, static_cast<char *>(buf) + 1, n - 1);
  nc->read_timeout = saved;
  return rest < 0 ? -1 : 1 + rest;
}

int net_put0(net_conn_t *nc) { return net_write(nc, "", 1); }

int net_printf(net_conn_t *nc, const char *fmt, ...) {
  char buf[8192];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return -1;
  if (n >= (int)sizeof buf) n = (int)sizeof buf - 1;
  return net_write(nc, buf, n);
}
