// TCP client sockets with a connect time-out and abort checks (directly or
// through a proxy), UDP sockets, thin socket wrappers and the timed socket
// read and write of socket connections.
#pragma once
#include <sys/types.h>

#include "libnet/net_conn.h"
#include "libnet/net_proxy.h"
#include "libpal/network/sock.h"

struct verror_t;

// Filled by net_open2. proxy.id 0 connects directly.
struct sock_tcp_param_t {
  int connect_timeout;  // ms
  int buff_size;        // 0 keeps the system's
  int block_connect;
  conf_proxy_t proxy;
  net_abort_t *abort;  // the caller's abort control, or none
};

// The connected socket, or 0 with err filled: -40 "connection timeout",
// -14 "connection aborted", -461 "connection refused", or the OS error.
os_socket_t sock_tcp_init(const char *host, int port, const sock_tcp_param_t *param, verror_t *err);
// A UDP socket connected to host:port, or 0 with err filled.
os_socket_t sock_udp_open(const char *host, int port, verror_t *err);
// how: 0 receive, 1 send, other both. 0 or -1.
int sock_kill(os_socket_t sock, int how);
// Shuts both directions down, then closes.
void sock_close(os_socket_t sock);
ssize_t sock_send(os_socket_t sock, const void *data, size_t n);
ssize_t sock_recv(os_socket_t sock, void *buf, size_t n);
ssize_t sock_urecv(os_socket_t sock, os_ipaddr_t *addr, void *buf, size_t n);
ssize_t sock_usend(os_socket_t sock, const os_ipaddr_t *addr, const void *data, size_t n);

// Up to n bytes within the read time-out (waits of at most 300 ms, abort
// checks before each): the bytes read; -1 on an error, an abort (status -70)
// or a connection already disconnected. A peer's close sets the
// disconnected flag and gives what came.
int net_sock_read(net_conn_t *nc, void *buf, int n);
// n bytes within the read time-out (waits of at most 500 ms): the bytes
// written, or -1.
int net_sock_write(net_conn_t *nc, const void *data, int n);
