// Socket transfers: receive and send, to and from addresses, scatter/gather
// forms, and the loops that move an exact number of bytes.
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/network/sock.h"
#include "libpal/network/sock_int.h"

// Each transfer makes one system call and passes its result through sock_io_result, so callers see
// a byte count, 0 for nothing now, or -1. The scatter/gather forms share make_msg, which hands the
// caller's list to the system by a cast, and the assertion here guards the size that the cast
// relies on. The exact-size calls run the single transfers inside move_all, which waits with
// os_socket_wait between attempts.
static_assert(sizeof(os_socket_iov_t) == sizeof(iovec), "scatter/gather entries laid out as iovec");

// Sends never raise SIGPIPE: a closed peer is an error result.
ssize_t os_socket_recv(os_socket_t sock, void *data, size_t size) {
  PL_ASSERT_RET_TAG("pal", sock && data, "sock && data", -1);
  if (size == 0) return 0;
  // A closed stream also yields 0 here, the same value as nothing now. A caller that must tell
  // them apart has to wait for readability and read again, as move_all does.
  return sock_io_result(recv(sock_fd(sock), data, size, 0));
}

ssize_t os_socket_send(os_socket_t sock, const void *data, size_t size) {
  PL_ASSERT_RET_TAG("pal", sock && data, "sock && data", -1);
  if (size == 0) return 0;
  return sock_io_result(send(sock_fd(sock), data, size, MSG_NOSIGNAL));
}

ssize_t os_socket_urecv(os_socket_t sock, os_ipaddr_t *addr, void *data, size_t size) {
  PL_ASSERT_RET_TAG("pal", sock && data, "sock && data", -1);
  if (size == 0) return 0;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  ssize_t r = recvfrom(sock_fd(sock), data, size, 0, reinterpret_cast<sockaddr *>(&ss), &len);
  // The sender is stored only when the system supplied one; a connected stream may report length
  // 0, and addr then keeps its old content.
  if (r >= 0 && addr != nullptr && len > 0) os_sockaddr_save(addr, &ss);
  return sock_io_result(r);
}

// Size 0 is not cut short as in os_socket_send, because an empty datagram is a real message and
// still goes out. data must be non-null even then.
ssize_t os_socket_usend(os_socket_t sock, const os_ipaddr_t *addr, const void *data, size_t size) {
  PL_ASSERT_RET_TAG("pal", sock && addr && data, "sock && addr && data", -1);
  PL_ASSERT_RET_TAG("pal", !os_ipaddr_is_empty(addr), "!os_ipaddr_is_empty(addr)", -1);
  sockaddr_storage ss;
  int len = os_sockaddr_load(&ss, addr);
  if (len <= 0) return -1;
  return sock_io_result(
      sendto(sock_fd(sock), data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&ss), (socklen_t)len));
}

namespace {

// Only pointers are stored, so list and name must stay alive until the system call returns. The
// const is cast away because the system's structure has no const form. A null name is for the
// calls that carry no address.
msghdr make_msg(const os_socket_iov_t *list, int size, sockaddr_storage *name, socklen_t name_len) {
  msghdr m{};
  m.msg_name = name;
  m.msg_namelen = name_len;
  m.msg_iov = reinterpret_cast<iovec *>(const_cast<os_socket_iov_t *>(list));
  m.msg_iovlen = (size_t)size;
  return m;
}

}  // namespace

ssize_t os_socket_recvv(os_socket_t sock, const os_socket_iov_t *list, int size) {
  PL_ASSERT_RET_TAG("pal", sock && list && size, "sock && list && size", -1);
  msghdr m = make_msg(list, size, nullptr, 0);
  return sock_io_result(recvmsg(sock_fd(sock), &m, 0));
}

ssize_t os_socket_sendv(os_socket_t sock, const os_socket_iov_t *list, int size) {
  PL_ASSERT_RET_TAG("pal", sock && list && size, "sock && list && size", -1);
  msghdr m = make_msg(list, size, nullptr, 0);
  return sock_io_result(sendmsg(sock_fd(sock), &m, MSG_NOSIGNAL));
}

ssize_t os_socket_urecvv(os_socket_t sock, os_ipaddr_t *addr, const os_socket_iov_t *list, int size) {
  PL_ASSERT_RET_TAG("pal", sock && addr && list && size, "sock && addr && list && size", -1);
  sockaddr_storage ss{};
  msghdr m = make_msg(list, size, &ss, sizeof ss);
  ssize_t r = recvmsg(sock_fd(sock), &m, 0);
  // recvmsg replaces msg_namelen, which went in as the size of ss, with the length of the sender's
  // address; 0 means none was given.
  if (r >= 0 && m.msg_namelen > 0) os_sockaddr_save(addr, &ss);
  return sock_io_result(r);
}

ssize_t os_socket_usendv(os_socket_t sock, const os_ipaddr_t *addr, const os_socket_iov_t *list, int size) {
  PL_ASSERT_RET_TAG("pal", sock && addr && list && size, "sock && addr && list && size", -1);
  PL_ASSERT_RET_TAG("pal", !os_ipaddr_is_empty(addr), "!os_ipaddr_is_empty(addr)", -1);
  sockaddr_storage ss;
  int len = os_sockaddr_load(&ss, addr);
  if (len <= 0) return -1;
  msghdr m = make_msg(list, size, &ss, (socklen_t)len);
  return sock_io_result(sendmsg(sock_fd(sock), &m, MSG_NOSIGNAL));
}

namespace {

// The blocking loop over a non-blocking call: a 0 waits for the event; a
// second 0 right after a successful wait means the peer has gone.
template <class Io>
bool move_all(os_socket_t sock, size_t size, int event, Io io) {
  size_t done = 0;
  bool waited = false;
  // Asked for 10 bytes, a first result of 4 sets done to 4; a 0 then leads to a wait, and a
  // following 6 completes the job. Size 0 gives true without any transfer.
  while (done < size) {
    ssize_t r = io(done);
    if (r > 0) {
      done += (size_t)r;
      waited = false;
      continue;
    }
    if (r < 0 || waited) return false;
    // There is no time limit, so the calling thread stays here until the socket is ready or fails.
    int w = os_socket_wait(sock, event, -1);
    if (w < 0) return false;
    waited = w > 0;  // an interrupted wait is simply made again
  }
  return true;
}

}  // namespace

bool os_socket_recv_all(os_socket_t sock, void *data, size_t size) {
  PL_ASSERT_RET_TAG("pal", sock && data, "sock && data", false);
  char *p = static_cast<char *>(data);
  // The loop calls this only while at is below size, so the request is never empty and a 0 cannot
  // come from the size check in os_socket_recv. On false, part of the buffer may already be
  // filled, and how much is not reported.
  return move_all(sock, size, OS_SOCKET_EV_RECV, [&](size_t at) { return os_socket_recv(sock, p + at, size - at); });
}

bool os_socket_send_all(os_socket_t sock, const void *data, size_t size) {
  PL_ASSERT_RET_TAG("pal", sock && data, "sock && data", false);
  const char *p = static_cast<const char *>(data);
  // A partial send resumes at the first unsent byte. On false, some bytes may already have gone
  // out, so repeating the whole buffer could duplicate them.
  return move_all(sock, size, OS_SOCKET_EV_SEND, [&](size_t at) { return os_socket_send(sock, p + at, size - at); });
}
