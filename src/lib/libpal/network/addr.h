// Network addresses: the record os_ipaddr_t (IPv4, IPv6 or unix-domain with a
// port), its parts, text forms and parsers, tests, and system socket addresses.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int {
  OS_IPADDR_FAMILY_NONE = 0,
  OS_IPADDR_FAMILY_IPV4 = 1,
  OS_IPADDR_FAMILY_IPV6 = 2,
  OS_IPADDR_FAMILY_UNIX = 3,
};

// Minimum text buffer sizes.
enum : size_t {
  OS_IPV4_CSTR_MAXN = 16,
  OS_IPV6_CSTR_MAXN = 60,
  OS_UNIXADDR_CSTR_MAXN = 108,
  OS_IPADDR_CSTR_MAXN = 80,
};

// An IPv4 address in network order (first dotted part first).
struct os_ipv4_t {
  union {
    uint8_t bytes[4];
    uint32_t word;
  };
};

// An IPv6 address: its scope id, then 16 bytes in network order.
struct os_ipv6_t {
  uint32_t scope_id;
  uint8_t bytes[16];
};

// A unix-domain address; an abstract one lives outside the file system.
struct os_unixaddr_t {
  uint8_t is_abstract;
  char path[108];
};

// A plain value, copied whole. The address part is meaningful only while
// have_ip is set; the port is in host order.
struct os_ipaddr_t {
  uint8_t family : 7;
  uint8_t have_ip : 1;
  uint16_t port;
  union {
    os_ipv4_t ipv4;
    os_ipv6_t ipv6;
    os_unixaddr_t unixaddr;
  } addr;
};

// ---- the record ----
void os_ipaddr_clear(os_ipaddr_t *ipaddr);
void os_ipaddr_copy(os_ipaddr_t *ipaddr, const os_ipaddr_t *copied);
void os_ipaddr_ip_clear(os_ipaddr_t *ipaddr);
bool os_ipaddr_ip_is_empty(const os_ipaddr_t *ipaddr);
bool os_ipaddr_is_empty(const os_ipaddr_t *ipaddr);
bool os_ipaddr_ip_is_any(const os_ipaddr_t *ipaddr);
bool os_ipaddr_ip_is_loopback(const os_ipaddr_t *ipaddr);
bool os_ipaddr_ip_is_equal(const os_ipaddr_t *ipaddr, const os_ipaddr_t *other);
bool os_ipaddr_is_equal(const os_ipaddr_t *ipaddr, const os_ipaddr_t *other);
int os_ipaddr_family(const os_ipaddr_t *ipaddr);
void os_ipaddr_family_set(os_ipaddr_t *ipaddr, int family);
uint16_t os_ipaddr_port(const os_ipaddr_t *ipaddr);
void os_ipaddr_port_set(os_ipaddr_t *ipaddr, uint16_t port);
// An IPv4-mapped IPv6 address is first turned into IPv4 in place.
os_ipv4_t *os_ipaddr_ipv4(os_ipaddr_t *ipaddr);
void os_ipaddr_ipv4_set(os_ipaddr_t *ipaddr, const os_ipv4_t *ipv4);
// An IPv4 address is first turned into its mapped IPv6 form in place.
os_ipv6_t *os_ipaddr_ipv6(os_ipaddr_t *ipaddr);
void os_ipaddr_ipv6_set(os_ipaddr_t *ipaddr, const os_ipv6_t *ipv6);
os_unixaddr_t *os_ipaddr_unix(os_ipaddr_t *ipaddr);
void os_ipaddr_unix_set(os_ipaddr_t *ipaddr, const os_unixaddr_t *unixaddr);
void os_ipaddr_ip_set(os_ipaddr_t *ipaddr, const os_ipaddr_t *other);
// Family 0 tries IPv4, then IPv6; family 3 takes a (non-abstract) path. A
// NULL text only sets the family and clears the address. The port stays.
bool os_ipaddr_ip_cstr_set(os_ipaddr_t *ipaddr, const char *cstr, int family);
bool os_ipaddr_set(os_ipaddr_t *ipaddr, const char *cstr, uint16_t port, int family);
bool os_ipaddr_ip_bin_set(os_ipaddr_t *ipaddr, const void *data, size_t size, int family);
bool os_ipaddr_bin_set(os_ipaddr_t *ipaddr, const void *data, size_t size, int family);
bool os_ipaddr_unix_set_cstr(os_ipaddr_t *ipaddr, const char *path, bool is_abstract);
bool os_ipaddr_is_ipv4_cstr(const char *cstr);
bool os_ipaddr_is_ipv6_cstr(const char *cstr);
void os_ipv4_to_ipv6_mapped(const os_ipv4_t *ipv4, os_ipv6_t *ipv6);
bool os_ipv6_mapped_to_ipv4(const os_ipv6_t *ipv6, os_ipv4_t *ipv4);

// ---- text forms (NULL when the buffer is below the family's minimum) ----
char *os_ipv4_cstr(const os_ipv4_t *ipv4, char *data, size_t maxn);
char *os_ipv6_cstr(const os_ipv6_t *ipv6, char *data, size_t maxn);  // eight full groups
char *os_unixaddr_cstr(const os_unixaddr_t *unixaddr, char *data, size_t maxn);
char *os_ipaddr_ip_cstr(const os_ipaddr_t *ipaddr, char *data, size_t maxn);
char *os_ipaddr_cstr(const os_ipaddr_t *ipaddr, char *data, size_t maxn);  // "a.b.c.d:p", "[v6]:p"
char *os_ipaddr_cstr_noport(const os_ipaddr_t *ipaddr, char *data, size_t maxn);
bool os_ipv4_cstr_set(os_ipv4_t *ipv4, const char *cstr);
bool os_ipv6_cstr_set(os_ipv6_t *ipv6, const char *cstr);
bool os_unixaddr_cstr_set(os_unixaddr_t *unixaddr, const char *cstr, bool is_abstract);
// 1 same network under mask, 0 not, -1 when a text does not parse.
int os_ipv4_cstr_is_same_net(const char *addr, const char *mask, const char *other);

// ---- parts ----
void os_ipv4_clear(os_ipv4_t *ipv4);
bool os_ipv4_is_any(const os_ipv4_t *ipv4);
bool os_ipv4_is_loopback(const os_ipv4_t *ipv4);  // exactly 127.0.0.1
bool os_ipv4_is_equal(const os_ipv4_t *ipv4, const os_ipv4_t *other);
void os_ipv6_clear(os_ipv6_t *ipv6);
bool os_ipv6_is_any(const os_ipv6_t *ipv6);
bool os_ipv6_is_loopback(const os_ipv6_t *ipv6);
bool os_ipv6_is_linklocal(const os_ipv6_t *ipv6);
bool os_ipv6_is_sitelocal(const os_ipv6_t *ipv6);
bool os_ipv6_is_multicast(const os_ipv6_t *ipv6);
bool os_ipv6_is_mc_linklocal(const os_ipv6_t *ipv6);
bool os_ipv6_is_equal(const os_ipv6_t *ipv6, const os_ipv6_t *other);
void os_unixaddr_clear(os_unixaddr_t *unixaddr);
bool os_unixaddr_is_abstract(const os_unixaddr_t *unixaddr);
bool os_unixaddr_is_equal(const os_unixaddr_t *unixaddr, const os_unixaddr_t *other);

// ---- system socket addresses: storage of 128 bytes (sockaddr_storage) ----
// The address length, or 0 when the address does not fit.
int os_sockaddr_load(void *saddr, const os_ipaddr_t *ipaddr);
int os_sockaddr_save(os_ipaddr_t *ipaddr, const void *saddr);
