// The timed socket read and write of socket connections: short waits with
// abort checks between them, the read time-out over the whole call, and the
// peer's close told apart from "nothing yet" by the wait that came before.
#include <cerrno>
#include <cstdio>

#include "libnet/net_sock.h"
#include "liblog/log2.h"
#include "libpal/basic/verror.h"
#include "libpal/os/posix/pl_clock.h"

namespace {

// Both calls try the transfer first and wait only when it gives 0. A 0 alone means "nothing yet";
// a 0 right after a wait that found the socket ready means the peer has closed, which sets the
// disconnected flag and makes later calls fail at once. The time-out runs from the start of the
// call, so progress does not extend it. Records of the stdio type skip all this and use stdin or
// stdout.
constexpr int kReadWaitMs = 300;
constexpr int kWriteWaitMs = 500;
constexpr int kAbortStatus = -70;

// One value per thread. Successful calls do not clear it, so it is meaningful only after a call
// that returned -1.
thread_local int t_last_status;

// The field holds the socket value itself, not a pointer to a record, so it must not be
// dereferenced or freed.
os_socket_t sock_of(const net_conn_t *nc) { return (os_socket_t)(intptr_t)nc->handle; }

bool flag_set(const int *flag) { return __atomic_load_n(flag, __ATOMIC_RELAXED) != 0; }

bool read_aborted(const net_conn_t *nc) {
  if (flag_set(&nc->abort)) return true;
  const net_abort_t *c = nc->abort_ctrl;
  return c != nullptr && (flag_set(&c->abort) || (c->proc != nullptr && c->proc(c->arg, nc->read_timeout)));
}

int min_ms(int a, int b) { return a < b ? a : b; }

// A negative time-out counts as 0; cast directly to uint64_t, -1 would become an almost endless
// limit.
bool timed_out(uint64_t start, int timeout_ms) { return os_mclock_ms() - start >= (uint64_t)(timeout_ms < 0 ? 0 : timeout_ms); }

}  // namespace

int net_sock_last_status() { return t_last_status; }

int net_sock_read(net_conn_t *nc, void *buf, int n) {
  if (nc->type == NET_STDIO_TYPE) return (int)fread(buf, 1, (size_t)n, stdin);
  if (nc->disconnected) {
    PL_LOG(LOG_LV_VERB, "net", "_disconnect!!\n");
    return -1;
  }
  const os_socket_t s = sock_of(nc);
  char *p = static_cast<char *>(buf);
  const uint64_t start = os_mclock_ms();
  int got = 0;
  bool readable = false;  // the last wait reported the socket readable
  while (got < n) {
    errno = 0;
    ssize_t r = os_socket_recv(s, p + got, (size_t)(n - got));
    if (r > 0) {
      got += (int)r;
      // Data came, so the next empty result has to be judged by a new wait, not by the old one.
      readable = false;
      continue;
    }
    if (r < 0) {
      PL_LOG(LOG_LV_DBG, "net", "socket_recv error [%d] [%s]\n", errno, os_strerror(errno));
      return -1;
    }
    // errno was cleared before the receive. An empty result with errno set is treated as a false
    // wake-up and waited on again.
    if (readable && (errno == 0)) {
      nc->disconnected = 1;  // readable, yet nothing: the peer has closed
      return got;
    }
    for (;;) {
      if (read_aborted(nc)) {
        t_last_status = kAbortStatus;
        return -1;
      }
      // The shorter limit applies: a time-out of 100 waits 100 ms, one of 1000 waits 300 ms at a
      // time, so that aborts are noticed.
      int w = os_socket_wait(s, OS_SOCKET_EV_RECV, min_ms(nc->read_timeout, kReadWaitMs));
      if (w < 0) {
        PL_LOG(LOG_LV_DBG, "net", "socket_wait error [%d] [%s]\n", errno, os_strerror(errno));
        return got;
      }
      // Tested before the readiness, so data that arrives just as the limit passes stays in the
      // socket for the next call.
      if (timed_out(start, nc->read_timeout)) return got;
      if (w & OS_SOCKET_EV_RECV) break;
    }
    readable = true;
  }
  return got;
}

int net_sock_write(net_conn_t *nc, const void *data, int n) {
  if (nc->type == NET_STDIO_TYPE) {
    size_t put = fwrite(data, 1, (size_t)n, stdout);
    fflush(stdout);
    return (int)put;
  }
  if (nc->disconnected) {
    PL_LOG(LOG_LV_DBG, "net", "_disconnect!!\n");
    return -1;
  }
  const os_socket_t s = sock_of(nc);
  const char *p = static_cast<const char *>(data);
  const uint64_t start = os_mclock_ms();
  int sent = 0;
  bool writable = false;
  while (sent < n) {
    errno = 0;
    ssize_t r = os_socket_send(s, p + sent, (size_t)(n - sent));
    if (r > 0) {
      sent += (int)r;
      writable = false;
      continue;
    }
    if (r < 0) {
      PL_LOG(LOG_LV_DBG, "net", "socket_send error [%d] [%s]\n", errno, os_strerror(errno));
      return -1;
    }
    if (writable && errno == 0) {
      nc->disconnected = 1;
      return sent;
    }
    for (;;) {
      if (flag_set(&nc->abort)) {
        t_last_status = kAbortStatus;
        return -1;
      }
      int w = os_socket_wait(s, OS_SOCKET_EV_SEND, min_ms(nc->read_timeout, kWriteWaitMs));
      if (w < 0) {
        PL_LOG(LOG_LV_DBG, "net", "socket_wait error [%d] [%s]\n", errno, os_strerror(errno));
        return -1;
      }
      if (timed_out(start, nc->read_timeout)) {
        PL_LOG(LOG_LV_DBG, "net", "write timeout\n");
        // The count may be less than n, so a caller has to compare it to know whether everything
        // was sent.
        return sent;
      }
      if (w & OS_SOCKET_EV_SEND) break;
    }
    writable = true;
  }
  return sent;
}
