// Host identity from the link-level addresses of the interfaces (read with
// getifaddrs: every interface with a link address, each listed once), the
// cached system description, the counter percentage and link targets.
#include "libpal/os/posix/os_host.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "liblog/log2.h"
#include "libpal/hash/md5.h"
#include "libpal/os/posix/os_fs_int.h"
#include "libpal/os/posix/os_host_int.h"
#include "libpal/os/posix/pl_host.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_tools.h"

// The first byte ends up highest: 00:1a:2b:3c:4d:5e becomes 0x1a2b3c4d5e.
uint64_t os_mac_bytes_to_u64(const uint8_t addr[6]) {
  uint64_t v = 0;
  for (int i = 0; i < 6; i++) v = (v << 8) | addr[i];
  return v;
}

// Leading zeros are not printed, so that address reads "1a2b3c4d5e" and the text is not always
// twelve digits long.
const char *os_mac_u64_str(uint64_t mac, char *buf, unsigned size) {
  snprintf(buf, size, "%" PRIx64, mac);
  return buf;
}

array_t *os_mac_collect(const os_mac_if_t *ifs, int count) {
  array_t *list = array_u64_new(0);
  if (list == nullptr) return nullptr;
  std::vector<const os_mac_if_t *> order;
  for (int i = 0; i < count; i++) order.push_back(&ifs[i]);
  // The highest index comes first, which decides what mode 0 of os_mac_pick returns. Entries with
  // equal indexes keep their given order.
  std::stable_sort(order.begin(), order.end(),
                   [](const os_mac_if_t *a, const os_mac_if_t *b) { return a->index > b->index; });
  for (const os_mac_if_t *e : order) {
    PL_LOG(LOG_LV_VERB, "pal", "net device %s\n", e->name ? e->name : "");
    const uint8_t *a = e->addr;
    PL_LOG(LOG_LV_VERB, "pal", "mac=%.2X:%.2X:%.2X:%.2X:%.2X:%.2X\n", a[0], a[1], a[2], a[3], a[4], a[5]);
    uint64_t mac = os_mac_bytes_to_u64(a);
    // 00:00:00:12:34:56 is 0x123456 and is left out, while 00:00:01:00:00:00 is 0x1000000 and
    // stays. When nothing qualifies the list is empty, not null; null means that the list could
    // not be built.
    if (mac > OS_MAC_MIN_HOST && array_u64_push(list, mac) != 0) {
      array_u64_free(list);
      return nullptr;
    }
  }
  return list;
}

// A null and an empty list both give 0, so callers cannot tell a failed listing from a host
// without a qualifying address. Any mode other than 1 or 2 takes the first entry.
uint64_t os_mac_pick(const array_t *list, int mode) {
  if (list == nullptr || list->count == 0) return 0;
  const uint64_t *v = array_items<uint64_t>(list);
  if (mode == 1) return *std::min_element(v, v + list->count);
  if (mode == 2) return *std::max_element(v, v + list->count);
  return v[0];
}

array_t *os_mac_get_all() {
  struct ifaddrs *head = nullptr;
  if (getifaddrs(&head) != 0) {
    PL_LOG(LOG_LV_VERB | LOG_FLAG_ERRNO, "pal", "getifaddrs error: ");
    return nullptr;
  }
  std::vector<os_mac_if_t> ifs;
  for (struct ifaddrs *p = head; p != nullptr; p = p->ifa_next) {
    // getifaddrs gives an entry per address, so an interface with IP addresses appears several
    // times; its AF_PACKET entry carries the link address. Entries may also have no address at
    // all.
    if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_PACKET) continue;
    const auto *ll = reinterpret_cast<const struct sockaddr_ll *>(p->ifa_addr);
    os_mac_if_t e{};
    // The name points into the getifaddrs list, so that list may be freed only after
    // os_mac_collect has logged it.
    e.name = p->ifa_name;
    e.index = (unsigned)ll->sll_ifindex;
    // Otherwise the address stays zero from the initialiser and os_mac_collect drops it.
    if (ll->sll_halen == 6) memcpy(e.addr, ll->sll_addr, 6);  // other link types give no MAC
    ifs.push_back(e);
  }
  PL_LOG(LOG_LV_VERB, "pal", "interface num is intrface=%d\n", (int)ifs.size());
  array_t *list = os_mac_collect(ifs.data(), (int)ifs.size());
  freeifaddrs(head);
  return list;
}

// The interfaces are read again on each call, so the result can change while the program runs, for
// instance when an interface with a higher index appears.
uint64_t os_mac_get_sorted(int mode) {
  array_t *list = os_mac_get_all();
  uint64_t mac = os_mac_pick(list, mode);
  array_u64_free(list);
  return mac;
}

uint64_t os_mac_get_active() { return os_mac_get_sorted(0); }
uint64_t os_mac_get_min() { return os_mac_get_sorted(1); }
uint64_t os_mac_get_max() { return os_mac_get_sorted(2); }
uint64_t os_get_hostid() { return os_mac_get_active(); }

const char *os_mac_get_active_str() {
  // Shared by all callers: the next call, also one made through os_host_key, overwrites the text.
  static char text[OS_MAC_STR_SIZE];
  return os_mac_u64_str(os_mac_get_active(), text, sizeof text);
}

const char *os_host_key(const char *text) {
  static char key[66];
  // Each digest needs 32 hex digits and a NUL.
  char a[33], b[33];
  md5_str_hex(text ? text : "", a);
  md5_str_hex(os_mac_get_active_str(), b);
  snprintf(key, sizeof key, "%s\t%s", a, b);
  return key;
}

int os_mac_str_to_bytes(const char *text, uint8_t out[6]) {
  if (out == nullptr) return -1;
  unsigned b[6];
  char tail;
  if (text == nullptr ||
      sscanf(text, "%02x:%02x:%02x:%02x:%02x:%02x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6) {
    memset(out, 0, 6);
    return -1;
  }
  for (int i = 0; i < 6; i++) out[i] = (uint8_t)b[i];
  return 0;
}

const char *os_get_info_str() {
  static char info[256];
  static bool filled = false;
  if (!filled) {
    // A failure is cached as an empty string too, and the query is not repeated.
    if (os_get_info(info, sizeof info) != 0) info[0] = 0;
    str_trim(info);
    filled = true;
  }
  return info;
}

double os_counter_percent(os_counter_t *counter) {
  if (counter == nullptr || counter->cur == 0) return 0;
  // The unsigned difference would wrap to a huge value if the counter went back. With prev 150 and
  // cur 40, prev becomes 40 and the result is 0; with prev 150 and cur 200 it is 100 * 50 / 200 =
  // 25. Otherwise prev is left for the caller to advance.
  if (counter->cur < counter->prev) counter->prev = counter->cur;
  return 100.0 * (double)(counter->cur - counter->prev) / (double)counter->cur;
}

int os_readlink(const char *path, char *buf, size_t size) { return fs_readlink(path, buf, size); }

int os_readlink_abs(const char *path, char *out, size_t size) { return fs_readlink_abs(path, out, size); }
