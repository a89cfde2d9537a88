// Conversion between address records and the system's socket addresses
// (sockaddr_in, sockaddr_in6, sockaddr_un in a sockaddr_storage).
#include <cstddef>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/network/addr.h"

// Translates address records to and from system socket addresses, switching on the family in both
// directions. Loading zeroes the whole storage and returns the length to hand to the system;
// saving zeroes the record and returns a structure size, with 0 for failure both ways. Ports
// change between host and network order here, while address bytes are in network order on both
// sides and are copied as they are.
static_assert(sizeof(sockaddr_storage) == 128, "socket address storage of 128 bytes");

namespace {

// Only these addresses need a scope id to name their link; for others it is left at 0 in both
// directions.
bool scoped(const os_ipv6_t *v6) { return os_ipv6_is_linklocal(v6) || os_ipv6_is_mc_linklocal(v6); }

}  // namespace

// An abstract unix name is given its exact length, so that peers which name
// it by its bytes alone (not zero-padded to the full path) find it.
int os_sockaddr_load(void *saddr, const os_ipaddr_t *ipaddr) {
  PL_ASSERT_RET_TAG("pal", saddr && ipaddr, "saddr && ipaddr", 0);
  // Clears all 128 bytes whatever the family, so the caller must supply a full sockaddr_storage
  // and not just a sockaddr_in.
  memset(saddr, 0, sizeof(sockaddr_storage));
  // True for an unset address too, so a record with only a family and a port becomes the wildcard
  // address with that port.
  const bool empty = os_ipaddr_ip_is_any(ipaddr);
  switch (ipaddr->family) {
    case OS_IPADDR_FAMILY_IPV4: {
      auto *a = static_cast<sockaddr_in *>(saddr);
      a->sin_family = AF_INET;
      a->sin_port = htons(ipaddr->port);
      if (!empty) memcpy(&a->sin_addr, ipaddr->addr.ipv4.bytes, 4);
      return (int)sizeof(sockaddr_in);
    }
    case OS_IPADDR_FAMILY_IPV6: {
      auto *a = static_cast<sockaddr_in6 *>(saddr);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(ipaddr->port);
      if (!empty) {
        memcpy(&a->sin6_addr, ipaddr->addr.ipv6.bytes, 16);
        if (scoped(&ipaddr->addr.ipv6)) a->sin6_scope_id = ipaddr->addr.ipv6.scope_id;
      }
      return (int)sizeof(sockaddr_in6);
    }
    case OS_IPADDR_FAMILY_UNIX: {
      auto *addru = static_cast<sockaddr_un *>(saddr);
      addru->sun_family = AF_UNIX;
      const os_unixaddr_t &u = ipaddr->addr.unixaddr;
      size_t n = strnlen(u.path, sizeof u.path);
      if (u.is_abstract) {
        // One byte of sun_path goes to the leading zero that marks an abstract name.
        PL_ASSERT_RET_TAG("pal", n < sizeof(addru->sun_path) - 1, "n < sizeof(addru->sun_path) - 1", 0);
        memcpy(addru->sun_path + 1, u.path, n);
        // Counts the bytes before sun_path, the leading zero and the name: "abc" gives 2 + 1 + 3 =
        // 6 where sun_path starts at offset 2.
        return (int)(offsetof(sockaddr_un, sun_path) + 1 + n);
      }
      // Leaves room for the terminating zero, which the memset above has already put in place.
      PL_ASSERT_RET_TAG("pal", n < sizeof(addru->sun_path), "n < sizeof(addru->sun_path)", 0);
      memcpy(addru->sun_path, u.path, n);
      return (int)sizeof(sockaddr_un);
    }
    default:
      PL_ASSERT_TAG("pal", false, "0");
      return 0;
  }
}

int os_sockaddr_save(os_ipaddr_t *ipaddr, const void *saddr) {
  PL_ASSERT_RET_TAG("pal", ipaddr && saddr, "ipaddr && saddr", 0);
  // Later steps rely on this: it ends the unix paths, sets is_abstract to 0 for file paths and
  // leaves an empty record when the family is unknown.
  memset(ipaddr, 0, sizeof *ipaddr);
  switch (static_cast<const sockaddr *>(saddr)->sa_family) {
    case AF_INET: {
      auto *a = static_cast<const sockaddr_in *>(saddr);
      ipaddr->family = OS_IPADDR_FAMILY_IPV4;
      ipaddr->have_ip = 1;
      memcpy(ipaddr->addr.ipv4.bytes, &a->sin_addr, 4);
      ipaddr->port = ntohs(a->sin_port);
      return (int)sizeof(sockaddr_in);
    }
    case AF_INET6: {
      auto *a = static_cast<const sockaddr_in6 *>(saddr);
      ipaddr->family = OS_IPADDR_FAMILY_IPV6;
      ipaddr->have_ip = 1;
      ipaddr->port = ntohs(a->sin6_port);
      memcpy(ipaddr->addr.ipv6.bytes, &a->sin6_addr, 16);
      // The address bytes must be copied first, because scoped reads them.
      ipaddr->addr.ipv6.scope_id = scoped(&ipaddr->addr.ipv6) ? a->sin6_scope_id : 0;
      return (int)sizeof(sockaddr_in6);
    }
    case AF_UNIX: {
      auto *addru = static_cast<const sockaddr_un *>(saddr);
      ipaddr->family = OS_IPADDR_FAMILY_UNIX;
      os_unixaddr_t &u = ipaddr->addr.unixaddr;
      // A leading zero byte marks an abstract name. It is not stored in the path but kept as
      // is_abstract, and os_sockaddr_load puts it back.
      if (addru->sun_path[0] == 0) {
        size_t n = strnlen(addru->sun_path + 1, sizeof(addru->sun_path) - 1);
        PL_ASSERT_RET_TAG("pal", n < sizeof(addru->sun_path) - 1, "n < sizeof(addru->sun_path) - 1", 0);
        u.is_abstract = 1;
        memcpy(u.path, addru->sun_path + 1, n);
      } else {
        size_t n = strnlen(addru->sun_path, sizeof(addru->sun_path));
        PL_ASSERT_RET_TAG("pal", n < sizeof(addru->sun_path), "n < sizeof(addru->sun_path)", 0);
        memcpy(u.path, addru->sun_path, n);
      }
      // Set only after the length checks, so a path that fails them leaves no address marked as
      // present.
      ipaddr->have_ip = 1;
      return (int)sizeof(sockaddr_un);
    }
    default:
      PL_ASSERT_TAG("pal", false, "0");
      return 0;
  }
}
