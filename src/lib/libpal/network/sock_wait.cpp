// The wait on one socket for readability or writability with a time-out,
// and the pending-error check that turns a refused connection into -1.
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/network/sock.h"
#include "libpal/network/sock_int.h"

namespace {

// The socket's pending error; false when it cannot be read.
bool pending_error(int fd, int *err) {
  socklen_t len = sizeof *err;
  *err = 0;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, err, &len) == 0;
}

}  // namespace

// Built on poll() so that any descriptor number can be waited on (the process
// may hold far more than 1024 descriptors). An error or hang-up counts as
// ready for both directions, as a select() readiness would.
int os_socket_wait_impl(os_socket_t sock, int events, int ms) {
  PL_ASSERT_RET_TAG("pal", sock, "sock", -1);
  const int fd = sock_fd(sock);
  pollfd p{};
  p.fd = fd;
  if (events & OS_SOCKET_EV_RECV) p.events |= POLLIN;
  if (events & OS_SOCKET_EV_SEND) p.events |= POLLOUT;
  int r = poll(&p, 1, ms < 0 ? -1 : ms);
  if (r < 0 && errno == EINTR) return 0;
  if (r < 0 || (r > 0 && (p.revents & POLLNVAL))) {
    PL_LOG(LOG_LV_ERR, "pal", "expr[%s]: assert failed\n", "r >= 0");
    pl_dump_stack();
    return -1;
  }
  int err = 0;
  if (r == 0) {
    if (pending_error(fd, &err) && err == ECONNREFUSED) {
      errno = ECONNREFUSED;
      return -1;
    }
    return 0;
  }
  if (!pending_error(fd, &err)) return -1;
  if (err != 0) {
    errno = err;  // the connect's own failure, refused or another
    return -1;
  }
  const short any = POLLERR | POLLHUP;
  int ready = 0;
  if ((events & OS_SOCKET_EV_RECV) && (p.revents & (POLLIN | any))) ready |= OS_SOCKET_EV_RECV;
  if ((events & OS_SOCKET_EV_SEND) && (p.revents & (POLLOUT | any))) ready |= OS_SOCKET_EV_SEND;
  return ready;
}

int os_socket_wait(os_socket_t sock, int events, int ms) { return os_socket_wait_impl(sock, events, ms); }
