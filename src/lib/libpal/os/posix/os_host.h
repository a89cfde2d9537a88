// Host identity: the hardware (MAC) addresses of the network interfaces and
// the host id taken from them, the cached system description, the counter
// percentage and symbolic-link targets as paths.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libpal/utils/array.h"

// A MAC address is a 48-bit number: the six bytes read big-endian. Numbers
// not above 0xffffff (first three bytes zero) are no host addresses.
enum : uint64_t { OS_MAC_MIN_HOST = 0xffffff };
enum { OS_MAC_STR_SIZE = 256 };

// The qualifying addresses of the interfaces, examined from the last
// interface (by index) to the first: a new u64 array (array_u64_free), null
// when the interfaces cannot be listed.
array_t *os_mac_get_all();
// The list's first entry (mode 0), its smallest (1) or its largest (2); 0
// when there is none.
uint64_t os_mac_get_sorted(int mode);
uint64_t os_mac_get_active();  // mode 0: the host id
uint64_t os_mac_get_min();
uint64_t os_mac_get_max();
uint64_t os_get_hostid();
// The host id as "%llx" in a static buffer ("0" without a qualifying address).
const char *os_mac_get_active_str();
// "%02x:%02x:%02x:%02x:%02x:%02x" into six bytes; 0, or -1 (out zeroed).
int os_mac_str_to_bytes(const char *text, uint8_t out[6]);
// The MD5 hex digest of text, a TAB and the MD5 hex digest of the host id
// text, in one static buffer (66 bytes: two digests, the TAB and the NUL).
const char *os_host_key(const char *text);

// The system description (os_get_info, trimmed), filled once, static.
const char *os_get_info_str();

// A previous and a current reading of a growing counter.
struct os_counter_t {
  uint64_t prev;
  uint64_t cur;
};
// 100 * (cur - prev) / cur; 0 when cur is 0. A counter that went back (cur
// below prev) first takes prev = cur.
double os_counter_percent(os_counter_t *counter);

// The target text of a symbolic link, at most size - 1 bytes, terminated;
// its length or -1.
int os_readlink(const char *path, char *buf, size_t size);
// The link's target as a path: an absolute target as it is, a relative one
// joined to the directory of the link (kept relative when the link is named
// without a directory). 0 or -1.
int os_readlink_abs(const char *path, char *out, size_t size);
