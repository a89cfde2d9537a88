// Name resolution: a host name to an address record and an address back to
// its host name, and the host's active IPv4 address.
#pragma once
#include <cstddef>

#include "libpal/network/addr.h"

// Resolves name with the family of addr (IPv4, IPv6, or any for another
// value) and, when addr's port is non-zero, that port; the first answer is
// stored into addr. False when the name does not resolve.
bool os_addrinfo_addr(const char *name, os_ipaddr_t *addr);
// The host name of addr into name (a name is required, no numeric form);
// name, or none.
char *os_addrinfo_name(const os_ipaddr_t *addr, char *name, size_t maxn);
// Not available on this system: -1, the buffer untouched.
int os_get_active_ipv4_imp(char *buf, size_t size);
