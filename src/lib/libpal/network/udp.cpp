// The UDP client of the binary log: one connected blocking datagram socket
// per destination, opened by name, with send and close.
#include <cstdio>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/network/sock.h"
#include "libpal/network/sock_int.h"

// Resolves the host for either IP version, connects a datagram socket to the first answer and
// returns it as a handle that os_udp_send and os_udp_close take. Connecting fixes the destination,
// so sends need no address.
os_socket_t os_udp_open(const char *host, int port) {
  PL_ASSERT_RET_TAG("pal", host, "host", 0);
  char port_text[16];
  snprintf(port_text, sizeof port_text, "%d", port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *list = nullptr;
  int rc = getaddrinfo(host, port_text, &hints, &list);
  if (rc != 0 || list == nullptr) {
    // Only for EAI_SYSTEM is the cause in errno; the other codes have their own texts from
    // gai_strerror.
    if (rc == EAI_SYSTEM)
      PL_LOG(LOG_LV_DBG | LOG_FLAG_ERRNO, "pal", "failed to resolve name %s port %s error: ", host, port_text);
    else
      PL_LOG(LOG_LV_DBG, "pal", "failed to resolve name %s port %s error: %s\n", host, port_text, gai_strerror(rc));
    if (list) freeaddrinfo(list);
    return 0;
  }
  int fd = socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
  if (fd >= 0 && connect(fd, list->ai_addr, list->ai_addrlen) != 0) {
    close(fd);
    fd = -1;
  }
  // The list is needed until connect has read the address.
  freeaddrinfo(list);
  return fd >= 0 ? sock_handle(fd) : 0;
}

// The system's result is returned unmapped, so an interrupted send is -1 here, not 0 as in
// os_socket_send.
ssize_t os_udp_send(os_socket_t sock, const void *data, size_t size) {
  PL_ASSERT_RET_TAG("pal", sock && data, "sock && data", -1);
  return send(sock_fd(sock), data, size, MSG_NOSIGNAL);
}

int os_udp_close(os_socket_t sock) {
  PL_ASSERT_RET_TAG("pal", sock, "sock", -1);
  return close(sock_fd(sock));
}
