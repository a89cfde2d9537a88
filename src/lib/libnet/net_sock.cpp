// TCP client sockets: the connect with its time-out polled every 200 ms and
// the abort checks, UDP sockets, and the thin socket wrappers.
#include "libnet/net_sock.h"

#include <cerrno>

#include "liblog/log2.h"
#include "libpal/basic/verror.h"
#include "libpal/network/resolve.h"
#include "libpal/os/posix/pl_clock.h"

namespace {

// Resolves a host, creates a socket and connects it, giving the socket or 0. In sock_tcp_init a
// proxy id other than PROXY_NONE hands the whole job to proxy_tcp_connect; otherwise
// connect_polled or connect_blocking does the connect. Both helpers leave the socket open when
// they fail, and sock_tcp_init closes it in one place. Where a failure is logged before it is
// recorded, errno is first copied to a local, because the log call may change it.
constexpr int kConnectWaitMs = 200;

// The OS error of errno into the record.
void record_os_error(verror_t *err, int eno) { VERROR_SET(err, os_verr_get(eno), "%s", os_strerror(eno)); }

// The flag is read atomically because another thread may set it during the wait. The procedure is
// asked only while the flag is clear.
bool aborted(const net_abort_t *ctrl, int timeout_ms) {
  if (ctrl == nullptr) return false;
  if (__atomic_load_n(&ctrl->abort, __ATOMIC_RELAXED)) return true;
  return ctrl->proc != nullptr && ctrl->proc(ctrl->arg, timeout_ms);
}

// The connect without blocking, waited for; true when connected.
bool connect_polled(os_socket_t s, const os_ipaddr_t *addr, const sock_tcp_param_t *param, verror_t *err) {
  char text[OS_IPADDR_CSTR_MAXN];
  int r = os_socket_connect(s, addr);
  const uint64_t start = os_mclock_ms();
  // r is 0 while the connect is under way, positive once connected and negative on failure.
  // Time-out and abort are checked before each wait, so either can be noticed one wait late: with
  // a time-out of 1000, a check at 950 ms still starts a wait of 200, and the time-out is reported
  // near 1150 ms.
  while (r == 0) {
    if (os_mclock_ms() - start >= (uint64_t)param->connect_timeout) {
      VERROR_SET(err, VERR_TIMEOUT, "connection timeout");
      return false;
    }
    if (aborted(param->abort, param->connect_timeout)) {
      VERROR_SET(err, VERR_CANCELLED, "connection aborted");
      return false;
    }
    int w = os_socket_wait(s, OS_SOCKET_EV_SEND, kConnectWaitMs);
    if (w == 0) continue;
    if (w < 0) {
      const int eno = errno;
      if (os_verr_get(eno) == -461) {
        VERROR_SET(err, -461, "connection refused");
      } else {
        errno = eno;
        PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "net", "os_socket_wait %s error: ", os_ipaddr_cstr(addr, text, sizeof text));
        record_os_error(err, eno);
      }
      return false;
    }
    r = os_socket_connect(s, addr);  // tells how the connect ended
  }
  if (r > 0) return true;
  const int eno = errno;
  PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "net", "os_socket_connect %s error: ", os_ipaddr_cstr(addr, text, sizeof text));
  if (os_verr_get(eno) == -461)
    VERROR_SET(err, -461, "connection refused");
  else
    record_os_error(err, eno);
  return false;
}

// Every socket starts non-blocking: a blocking connect switches it over for
// the call and back afterwards.
bool connect_blocking(os_socket_t s, const os_ipaddr_t *addr, verror_t *err) {
  // Neither the connect time-out nor the abort control is used on this path; the call lasts until
  // the system ends the attempt.
  os_socket_ctrl(s, OS_SOCKET_CTRL_SET_BLOCK, 1);
  int r = os_socket_connect(s, addr);
  // Copied before the switch back to non-blocking, which may overwrite errno.
  const int eno = errno;
  os_socket_ctrl(s, OS_SOCKET_CTRL_SET_BLOCK, 0);
  if (r > 0) return true;
  VERROR_SET(err, os_verr_get(eno), "sock_tcp_connect: %s", os_strerror(eno));
  return false;
}

}  // namespace

os_socket_t sock_tcp_init(const char *host, int port, const sock_tcp_param_t *param, verror_t *err) {
  if (host == nullptr || param == nullptr) {
    VERROR_SET(err, VERR_INVALID_PARAMETER, "no host");
    return 0;
  }
  // This comes before the name lookup, so with a proxy the host name is passed on unresolved.
  if (param->proxy.id != PROXY_NONE) return proxy_tcp_connect(host, port, param, err);
  os_ipaddr_t addr{};
  if (!os_addrinfo_addr(host, &addr)) {
    VERROR_SET(err, VERR_INVALID_PARAMETER, "addrinfo_addr %s failed", host);
    return 0;
  }
  os_ipaddr_port_set(&addr, (uint16_t)port);
  // Cleared so that a failure which sets no errno is not reported with a stale one.
  errno = 0;
  os_socket_t s = os_socket_init(OS_SOCKET_TYPE_TCP, os_ipaddr_family(&addr));
  if (s == 0) {
    const int eno = errno;
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "net", "os_socket_init failed: ");
    record_os_error(err, eno);
    return 0;
  }
  // Buffer sizes are set before the connect because TCP agrees on window scaling in its handshake.
  // A refused option is only logged, and the connect goes on.
  if (param->buff_size > 0) {
    if (!os_socket_ctrl(s, OS_SOCKET_CTRL_SET_RECV_BUFF_SIZE, (uintptr_t)param->buff_size))
      PL_LOG(LOG_LV_WARN, "net", "OS_SOCKET_CTRL_SET_RECV_BUFF_SIZE %d error\n", param->buff_size);
    if (!os_socket_ctrl(s, OS_SOCKET_CTRL_SET_SEND_BUFF_SIZE, (uintptr_t)param->buff_size))
      PL_LOG(LOG_LV_WARN, "net", "OS_SOCKET_CTRL_SET_SEND_BUFF_SIZE %d error\n", param->buff_size);
  }
  // Without this, Nagle's algorithm could hold back small writes, such as single keystrokes, until
  // earlier data is acknowledged.
  if (!os_socket_ctrl(s, OS_SOCKET_CTRL_SET_TCP_NODELAY, 1))
    PL_LOG(LOG_LV_WARN, "net", "OS_SOCKET_CTRL_SET_TCP_NODELAY error\n");
  bool ok = param->block_connect ? connect_blocking(s, &addr, err) : connect_polled(s, &addr, param, err);
  if (ok) return s;
  os_socket_exit(s);
  return 0;
}

os_socket_t sock_udp_open(const char *host, int port, verror_t *err) {
  os_ipaddr_t addr{};
  if (host == nullptr || !os_addrinfo_addr(host, &addr)) {
    VERROR_SET(err, VERR_INVALID_PARAMETER, "addrinfo_addr %s failed", host ? host : "");
    return 0;
  }
  os_ipaddr_port_set(&addr, (uint16_t)port);
  errno = 0;
  os_socket_t s = os_socket_init(OS_SOCKET_TYPE_UDP, os_ipaddr_family(&addr));
  if (s == 0) {
    record_os_error(err, errno);
    return 0;
  }
  // Connecting a UDP socket sends no packet. It fixes the peer, so sock_send and sock_recv need no
  // address and datagrams from other senders are not delivered.
  if (os_socket_connect(s, &addr) < 0) {
    record_os_error(err, errno);
    os_socket_exit(s);
    return 0;
  }
  return s;
}

int sock_kill(os_socket_t sock, int how) { return sock != 0 && os_socket_kill(sock, how) ? 0 : -1; }

void sock_close(os_socket_t sock) {
  if (sock == 0) return;
  // The shutdown acts on the connection itself, so it takes effect even if another descriptor
  // still refers to the same socket.
  os_socket_kill(sock, 2);
  os_socket_exit(sock);
}

ssize_t sock_send(os_socket_t sock, const void *data, size_t n) { return os_socket_send(sock, data, n); }
ssize_t sock_recv(os_socket_t sock, void *buf, size_t n) { return os_socket_recv(sock, buf, n); }
ssize_t sock_urecv(os_socket_t sock, os_ipaddr_t *addr, void *buf, size_t n) {
  return os_socket_urecv(sock, addr, buf, n);
}
ssize_t sock_usend(os_socket_t sock, const os_ipaddr_t *addr, const void *data, size_t n) {
  return os_socket_usend(sock, addr, data, n);
}
