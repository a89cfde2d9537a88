// Helpers shared by the socket files: handle and descriptor conversion and
// the mapping of system results onto done, nothing now and failure.
#pragma once
#include <cerrno>
#include <sys/types.h>

#include "libpal/network/sock.h"

inline int sock_fd(os_socket_t sock) { return (int)(sock - 1); }
inline os_socket_t sock_handle(int fd) { return (os_socket_t)fd + 1; }

// A count stays; EINTR and EAGAIN become 0 (nothing now); the rest -1.
inline ssize_t sock_io_result(ssize_t r) {
  if (r >= 0) return r;
  return (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
}
