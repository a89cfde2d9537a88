// Sockets: handles (descriptor plus one, always non-blocking), creation,
// options, connect/bind/listen/accept, transfers, the wait on one socket, and
// the separate blocking UDP client.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "libpal/network/addr.h"

// The descriptor plus 1; 0 is no socket.
using os_socket_t = intptr_t;

// Type codes: kind in the high byte (1 stream, 2 datagram, 3 raw), protocol
// in the low byte (1 TCP, 2 UDP, 3 ICMP).
enum : int {
  OS_SOCKET_TYPE_TCP = 0x101,
  OS_SOCKET_TYPE_UDP = 0x202,
  OS_SOCKET_TYPE_ICMP = 0x303,
};

// Events of the wait (the poller's bits 1 and 2).
enum : int { OS_SOCKET_EV_RECV = 1, OS_SOCKET_EV_SEND = 2 };

// Codes of os_socket_ctrl; SET codes take a value, GET codes a pointer.
enum : unsigned long {
  OS_SOCKET_CTRL_SET_BLOCK = 0,
  OS_SOCKET_CTRL_GET_BLOCK = 1,           // bool *
  OS_SOCKET_CTRL_SET_RECV_BUFF_SIZE = 2,
  OS_SOCKET_CTRL_GET_RECV_BUFF_SIZE = 3,  // int *
  OS_SOCKET_CTRL_SET_SEND_BUFF_SIZE = 4,
  OS_SOCKET_CTRL_GET_SEND_BUFF_SIZE = 5,  // int *
  OS_SOCKET_CTRL_SET_TCP_NODELAY = 6,
  OS_SOCKET_CTRL_GET_TCP_NODELAY = 7,     // bool *
  OS_SOCKET_CTRL_SET_TCP_KEEPINTVL = 8,
  OS_SOCKET_CTRL_SET_KEEPALIVE = 9,
  OS_SOCKET_CTRL_SET_NOSIGPIPE = 10,
  OS_SOCKET_CTRL_SET_TCP_KEEPIDLE = 11,
  OS_SOCKET_CTRL_SET_TCP_KEEPCNT = 12,
  OS_SOCKET_CTRL_ADD_MEMBERSHIP = 13,     // const char * IPv4 group
};

// A scatter/gather entry, laid out as the system's iovec.
struct os_socket_iov_t {
  void *data;
  size_t size;
};

os_socket_t os_socket_init(int type, int family);
bool os_socket_pair(int type, os_socket_t pair[2]);
bool os_socket_ctrl(os_socket_t sock, unsigned long code, uintptr_t arg);
// 1 connected, 0 in progress, -1 failed.
int os_socket_connect(os_socket_t sock, const os_ipaddr_t *addr);
void os_socket_reuse_addr_port(os_socket_t sock);
bool os_socket_bind(os_socket_t sock, const os_ipaddr_t *addr);
bool os_socket_listen(os_socket_t sock, int backlog);
os_socket_t os_socket_accept(os_socket_t sock, os_ipaddr_t *addr);
bool os_socket_local(os_socket_t sock, os_ipaddr_t *addr);
bool os_socket_peer(os_socket_t sock, os_ipaddr_t *addr);
bool os_socket_kill(os_socket_t sock, int mode);  // 0 receive, 1 send, other both
bool os_socket_exit(os_socket_t sock);

// Transfers: bytes moved; 0 for size 0, EINTR or EAGAIN (recv: also when the
// peer has closed); -1 on failure.
ssize_t os_socket_recv(os_socket_t sock, void *data, size_t size);
ssize_t os_socket_send(os_socket_t sock, const void *data, size_t size);
ssize_t os_socket_urecv(os_socket_t sock, os_ipaddr_t *addr, void *data, size_t size);
ssize_t os_socket_usend(os_socket_t sock, const os_ipaddr_t *addr, const void *data, size_t size);
ssize_t os_socket_recvv(os_socket_t sock, const os_socket_iov_t *list, int size);
ssize_t os_socket_sendv(os_socket_t sock, const os_socket_iov_t *list, int size);
ssize_t os_socket_urecvv(os_socket_t sock, os_ipaddr_t *addr, const os_socket_iov_t *list, int size);
ssize_t os_socket_usendv(os_socket_t sock, const os_ipaddr_t *addr, const os_socket_iov_t *list, int size);
// Moves exactly size bytes, waiting as needed; true when all moved.
bool os_socket_recv_all(os_socket_t sock, void *data, size_t size);
bool os_socket_send_all(os_socket_t sock, const void *data, size_t size);

// Ready events (1 readable, 2 writable), 0 on time-out or interruption, -1 on
// a socket error (errno ECONNREFUSED for a refused connection). ms 0 polls,
// ms < 0 waits for ever.
int os_socket_wait_impl(os_socket_t sock, int events, int ms);
int os_socket_wait(os_socket_t sock, int events, int ms);

// The UDP client: a connected blocking socket to host:port (a handle), or 0.
os_socket_t os_udp_open(const char *host, int port);
ssize_t os_udp_send(os_socket_t sock, const void *data, size_t size);
int os_udp_close(os_socket_t sock);
