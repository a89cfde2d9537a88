// Socket handles: creation (always non-blocking), pairs, options, connect,
// bind, listen, accept, the local and peer addresses, shutdown and close.
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/network/sock.h"
#include "libpal/network/sock_int.h"

namespace {

// Turns the portable type and family codes into system constants, creates descriptors from them
// and passes them out as handles, so that descriptor 0 becomes handle 1 and 0 can mean failure.
// The other calls turn the handle back with sock_fd and make one or a few system calls, and
// addresses cross over through os_sockaddr_load and os_sockaddr_save. A server goes through init,
// reuse, bind, listen and accept in that order; a client goes from init to connect. No state is
// kept here beyond the descriptor itself, which the caller must release with os_socket_exit.
int af_of(int family) {
  switch (family) {
    case OS_IPADDR_FAMILY_IPV6: return AF_INET6;
    case OS_IPADDR_FAMILY_UNIX: return AF_UNIX;
    default: return AF_INET;
  }
}

// The second byte picks the kind: 0x202 shifted right by 8 is 2, a datagram socket. Any other byte
// gives -1, which the callers refuse before they ask the system for a socket.
int kind_of(int type) {
  switch ((type >> 8) & 0xff) {
    case 1: return SOCK_STREAM;
    case 2: return SOCK_DGRAM;
    case 3: return SOCK_RAW;
    default: return -1;
  }
}

// The protocol for a type code's low byte; -1 for a byte outside the table.
int os_socket_proto(int type, int family) {
  // Unix sockets take protocol 0, so the low byte is not looked at: 0x101 passes here as a plain
  // stream.
  if (family == OS_IPADDR_FAMILY_UNIX) return 0;
  switch (type & 0xff) {
    case 1: return IPPROTO_TCP;
    case 2: return IPPROTO_UDP;
    case 3:
      // ICMP has a different protocol number for each IP version, so the family must be known
      // exactly; af_of's fallback to IPv4 does not apply here.
      if (family == OS_IPADDR_FAMILY_IPV6) return IPPROTO_ICMPV6;
      if (family == OS_IPADDR_FAMILY_IPV4) return IPPROTO_ICMP;
      PL_ASSERT_TAG("pal", false, "0");
      return -1;
    default: return -1;
  }
}

bool set_int(int fd, int level, int name, int value) {
  return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

bool get_int(int fd, int level, int name, int *value) {
  socklen_t len = sizeof *value;
  return getsockopt(fd, level, name, value, &len) == 0;
}

}  // namespace

os_socket_t os_socket_init(int type, int family) {
  int t = kind_of(type);
  int p = os_socket_proto(type, family);
  PL_ASSERT_RET_TAG("pal", t >= 0 && p >= 0, "t >= 0 && p >= 0", 0);
  // Both flags are set in the creating call, so there is no moment when the descriptor is blocking
  // or could leak into a program started by another thread.
  int fd = socket(af_of(family), t | SOCK_NONBLOCK | SOCK_CLOEXEC, p);
  PL_ASSERT_RET_TAG("pal", fd >= 0, "fd >= 0", 0);
  return sock_handle(fd);
}

bool os_socket_pair(int type, os_socket_t pair[2]) {
  PL_ASSERT_RET_TAG("pal", type && pair, "type && pair", false);
  int t = kind_of(type);
  PL_ASSERT_RET_TAG("pal", t >= 0, "t >= 0", false);
  int fds[2];
  // The pair is made of Unix sockets whatever the protocol byte says, so 0x101 gives two connected
  // stream ends and 0x202 two datagram ends. On failure pair is left untouched.
  if (socketpair(AF_UNIX, t | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return false;
  pair[0] = sock_handle(fds[0]);
  pair[1] = sock_handle(fds[1]);
  return true;
}

bool os_socket_ctrl(os_socket_t sock, unsigned long code, uintptr_t arg) {
  PL_ASSERT_RET_TAG("pal", sock, "sock", false);
  const int fd = sock_fd(sock);
  // This narrowed copy is for the integer options; the cases that take a pointer must use arg
  // itself, as a pointer may not fit an int.
  const int v = (int)arg;
  switch (code) {
    case OS_SOCKET_CTRL_SET_BLOCK: {
      int fl = fcntl(fd, F_GETFL);
      // The flags are read first and written back with one bit changed, so other status flags
      // survive. A non-zero arg means blocking, which clears O_NONBLOCK.
      if (fl >= 0) fcntl(fd, F_SETFL, arg ? (fl & ~O_NONBLOCK) : (fl | O_NONBLOCK));
      return true;
    }
    case OS_SOCKET_CTRL_GET_BLOCK: {
      bool *pis_block = reinterpret_cast<bool *>(arg);
      PL_ASSERT_RET_TAG("pal", pis_block, "pis_block", false);
      int fl = fcntl(fd, F_GETFL);
      *pis_block = fl >= 0 && !(fl & O_NONBLOCK);
      return fl >= 0;
    }
    case OS_SOCKET_CTRL_SET_RECV_BUFF_SIZE: return set_int(fd, SOL_SOCKET, SO_RCVBUF, v);
    case OS_SOCKET_CTRL_GET_RECV_BUFF_SIZE:
    case OS_SOCKET_CTRL_GET_SEND_BUFF_SIZE: {
      int *pbuff_size = reinterpret_cast<int *>(arg);
      PL_ASSERT_RET_TAG("pal", pbuff_size, "pbuff_size", false);
      int name = code == OS_SOCKET_CTRL_GET_RECV_BUFF_SIZE ? SO_RCVBUF : SO_SNDBUF;
      if (get_int(fd, SOL_SOCKET, name, pbuff_size)) return true;
      *pbuff_size = 0;
      return false;
    }
    case OS_SOCKET_CTRL_SET_SEND_BUFF_SIZE: return set_int(fd, SOL_SOCKET, SO_SNDBUF, v);
    case OS_SOCKET_CTRL_SET_TCP_NODELAY: return set_int(fd, IPPROTO_TCP, TCP_NODELAY, v);
    case OS_SOCKET_CTRL_GET_TCP_NODELAY: {
      bool *penable = reinterpret_cast<bool *>(arg);
      PL_ASSERT_RET_TAG("pal", penable, "penable", false);
      // The system writes a whole int, so it is read into one and then reduced; passing the
      // caller's bool directly would overwrite the bytes after it.
      int on = 0;
      bool ok = get_int(fd, IPPROTO_TCP, TCP_NODELAY, &on);
      *penable = ok && on != 0;
      return ok;
    }
    case OS_SOCKET_CTRL_SET_TCP_KEEPINTVL: return set_int(fd, IPPROTO_TCP, TCP_KEEPINTVL, v);
    case OS_SOCKET_CTRL_SET_KEEPALIVE: return set_int(fd, SOL_SOCKET, SO_KEEPALIVE, v);
    // This system has no per-socket SIGPIPE switch: every send here passes
    // MSG_NOSIGNAL instead, so the request is already met.
    case OS_SOCKET_CTRL_SET_NOSIGPIPE: return true;
    case OS_SOCKET_CTRL_SET_TCP_KEEPIDLE: return set_int(fd, IPPROTO_TCP, TCP_KEEPIDLE, v);
    case OS_SOCKET_CTRL_SET_TCP_KEEPCNT: return set_int(fd, IPPROTO_TCP, TCP_KEEPCNT, v);
    case OS_SOCKET_CTRL_ADD_MEMBERSHIP: {
      const char *group = reinterpret_cast<const char *>(arg);
      ip_mreq req{};
      // The group must be a numeric IPv4 address, as no name lookup is done. INADDR_ANY below
      // leaves the choice of interface to the system.
      if (group == nullptr || inet_aton(group, &req.imr_multiaddr) == 0) return false;
      req.imr_interface.s_addr = htonl(INADDR_ANY);
      return setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) == 0;
    }
    default:
      PL_LOG(LOG_LV_ERR, "pal", "unknown socket ctrl: %lu\n", code);
      return false;
  }
}

int os_socket_connect(os_socket_t sock, const os_ipaddr_t *addr) {
  PL_ASSERT_RET_TAG("pal", sock && addr, "sock && addr", -1);
  PL_ASSERT_RET_TAG("pal", !os_ipaddr_is_empty(addr), "!os_ipaddr_is_empty(addr)", -1);
  sockaddr_storage ss;
  int len = os_sockaddr_load(&ss, addr);
  if (len <= 0) return -1;
  // On a non-blocking socket a TCP connect usually ends with EINPROGRESS, reported as 0. The
  // caller then waits for OS_SOCKET_EV_SEND, where os_socket_wait reports a failed attempt as -1.
  // Calling again on an established connection gives 1 through EISCONN.
  if (connect(sock_fd(sock), reinterpret_cast<sockaddr *>(&ss), (socklen_t)len) == 0) return 1;
  if (errno == EISCONN) return 1;
  if (errno == EINTR || errno == EINPROGRESS || errno == EAGAIN) return 0;
  return -1;
}

// Call this before os_socket_bind, because the options are consulted when the address is bound.
// Each is tried on its own and a refusal is only logged, so the caller is not told.
void os_socket_reuse_addr_port(os_socket_t sock) {
  PL_ASSERT_RET_TAG("pal", sock, "sock", );
  const int fd = sock_fd(sock);
  if (!set_int(fd, SOL_SOCKET, SO_REUSEADDR, 1)) PL_LOG(LOG_LV_DBG | LOG_FLAG_ERRNO, "pal", "reuseaddr: error: ");
  if (!set_int(fd, SOL_SOCKET, SO_REUSEPORT, 1)) PL_LOG(LOG_LV_DBG | LOG_FLAG_ERRNO, "pal", "reuseport: error: ");
}

bool os_socket_bind(os_socket_t sock, const os_ipaddr_t *addr) {
  PL_ASSERT_RET_TAG("pal", sock && addr, "sock && addr", false);
  const int fd = sock_fd(sock);
  // This has to be set before the bind. It keeps an IPv6 socket from also taking the IPv4 side of
  // the port, so a separate IPv4 socket can bind the same number. A failure is logged and the bind
  // still goes ahead.
  if (addr->family == OS_IPADDR_FAMILY_IPV6 && !set_int(fd, IPPROTO_IPV6, IPV6_V6ONLY, 1))
    PL_LOG(LOG_LV_DBG | LOG_FLAG_ERRNO, "pal", "set only ipv6 error: ");
  sockaddr_storage ss;
  int len = os_sockaddr_load(&ss, addr);
  return len > 0 && bind(fd, reinterpret_cast<sockaddr *>(&ss), (socklen_t)len) == 0;
}

bool os_socket_listen(os_socket_t sock, int backlog) {
  PL_ASSERT_RET_TAG("pal", sock, "sock", false);
  return listen(sock_fd(sock), backlog) == 0;
}

// The system does not hand the listener's non-blocking mode to the accepted
// socket, so it is asked for explicitly.
os_socket_t os_socket_accept(os_socket_t sock, os_ipaddr_t *addr) {
  PL_ASSERT_RET_TAG("pal", sock, "sock", 0);
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  int fd = accept4(sock_fd(sock), reinterpret_cast<sockaddr *>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // An empty queue on a non-blocking listener ends here too, so 0 means either nothing to accept
  // now or a real failure; errno tells them apart.
  if (fd < 0) return 0;
  // Small writes on accepted IP connections go out without being held back. Unix sockets have no
  // such option, and a failure here does not spoil the accept.
  if (ss.ss_family == AF_INET || ss.ss_family == AF_INET6) set_int(fd, IPPROTO_TCP, TCP_NODELAY, 1);
  if (addr != nullptr) {
    if (ss.ss_family == AF_UNSPEC) ss.ss_family = AF_UNIX;  // an unnamed unix peer
    os_sockaddr_save(addr, &ss);
  }
  return sock_handle(fd);
}

namespace {

// Shared by the local and peer calls. With a null addr it only reports whether the system has a
// name to give, so os_socket_peer(sock, nullptr) can test for a connection.
bool name_of(os_socket_t sock, os_ipaddr_t *addr, bool peer) {
  PL_ASSERT_RET_TAG("pal", sock, "sock", false);
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  sockaddr *sa = reinterpret_cast<sockaddr *>(&ss);
  if ((peer ? getpeername(sock_fd(sock), sa, &len) : getsockname(sock_fd(sock), sa, &len)) != 0) return false;
  if (addr != nullptr) return os_sockaddr_save(addr, &ss) > 0;
  return true;
}

}  // namespace

bool os_socket_local(os_socket_t sock, os_ipaddr_t *addr) { return name_of(sock, addr, false); }
bool os_socket_peer(os_socket_t sock, os_ipaddr_t *addr) { return name_of(sock, addr, true); }

bool os_socket_kill(os_socket_t sock, int mode) {
  PL_ASSERT_RET_TAG("pal", sock, "sock", false);
  // Mode 0 stops receiving and 1 stops sending; any other value, such as 2 or -1, stops both. The
  // descriptor stays open and still needs os_socket_exit.
  int how = mode == 0 ? SHUT_RD : mode == 1 ? SHUT_WR : SHUT_RDWR;
  if (shutdown(sock_fd(sock), how) == 0) return true;
  PL_LOG(LOG_LV_VERB | LOG_FLAG_ERRNO, "pal", "kill: %p failed, eno: %d error: ", reinterpret_cast<void *>(sock),
         errno);
  return false;
}

// The handle must not be used after this: the system may give the same descriptor number to the
// next socket, and an old copy of the handle would then act on that one.
bool os_socket_exit(os_socket_t sock) {
  PL_ASSERT_RET_TAG("pal", sock, "sock", false);
  if (close(sock_fd(sock)) == 0) return true;
  PL_LOG(LOG_LV_ERR, "pal", "close: %p failed, errno: %d\n", reinterpret_cast<void *>(sock), errno);
  return false;
}
