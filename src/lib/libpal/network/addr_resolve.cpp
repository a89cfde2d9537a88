// Name resolution through the system resolver: host name to address record
// (first answer) and address to host name (reverse name required).
#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>

#include "libpal/basic/pl_assert.h"
#include "libpal/network/resolve.h"

// Looks names up in both directions through getaddrinfo and getnameinfo, with the socket address
// conversions in between. In os_addrinfo_addr the record is input and output: its family narrows
// the lookup and its port goes along as the service, so it comes back inside the answer. A failed
// lookup leaves the record as it was.
bool os_addrinfo_addr(const char *name, os_ipaddr_t *addr) {
  PL_ASSERT_RET_TAG("pal", name && addr, "name && addr", false);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  switch (addr->family) {
    case OS_IPADDR_FAMILY_IPV4: hints.ai_family = AF_INET; break;
    case OS_IPADDR_FAMILY_IPV6: hints.ai_family = AF_INET6; break;
    default: hints.ai_family = AF_UNSPEC; break;
  }
  char service[8];
  const char *serv = nullptr;
  if (addr->port != 0) {
    snprintf(service, sizeof service, "%u", (unsigned)addr->port);
    serv = service;
  }
  addrinfo *answer = nullptr;
  if (getaddrinfo(name, serv, &hints, &answer) != 0 || answer == nullptr) {
    if (answer) freeaddrinfo(answer);
    return false;
  }
  if (answer->ai_addr == nullptr) {
    // The answer list is owned here and must be freed on every way out, before the assert returns
    // as well.
    freeaddrinfo(answer);
    PL_ASSERT_RET_TAG("pal", false, "answer && answer->ai_addr", false);
  }
  // The conversion copies what it needs, so the list can be freed right after.
  bool ok = os_sockaddr_save(addr, answer->ai_addr) > 0;
  freeaddrinfo(answer);
  return ok;
}

char *os_addrinfo_name(const os_ipaddr_t *addr, char *name, size_t maxn) {
  PL_ASSERT_RET_TAG("pal", addr && name && maxn, "addr && name && maxn", nullptr);
  sockaddr_storage ss{};
  int saddrlen = os_sockaddr_load(&ss, addr);
  PL_ASSERT_RET_TAG("pal", saddrlen, "saddrlen", nullptr);
  // NI_NAMEREQD makes an address without a name fail instead of returning its numeric text.
  if (getnameinfo(reinterpret_cast<sockaddr *>(&ss), (socklen_t)saddrlen, name, (socklen_t)maxn, nullptr, 0,
                  NI_NAMEREQD) != 0)
    return nullptr;
  return name;
}

int os_get_active_ipv4_imp(char *, size_t) { return -1; }
