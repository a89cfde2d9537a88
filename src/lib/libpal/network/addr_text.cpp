// Text forms of addresses: IPv4 dotted texts, IPv6 texts of eight full groups
// with a scope suffix, unix paths, "address:port" forms, and their parsers.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/network/addr.h"
#include "libpal/string/str_hex.h"

namespace {

// Turns addresses into text and back. The IPv4 parser walks the characters once, and the IPv6
// parser tries the two forms with an embedded IPv4 address before it reads groups through
// parse_groups on each side of "::". Both take a null target as a check only; on failure the IPv4
// parser still writes a non-null target, while the IPv6 parser leaves it alone. The formatters
// write into the caller's buffer, return that same pointer, and build on one another up to
// os_ipaddr_cstr and os_ipaddr_cstr_noport.
int hex_value(char c) { return str_hex_val(c); }

// One run of groups separated by single colons ("1:2:3"), at most max of
// them, each one or more hex digits worth at most 0xffff. n receives the
// count; an empty run is allowed only when empty_ok.
bool parse_groups(const char *s, const char *end, uint16_t *groups, int max, int *n, bool empty_ok) {
  *n = 0;
  if (s == end) return empty_ok;
  for (;;) {
    uint32_t v = 0;
    const char *start = s;
    for (; s < end && hex_value(*s) >= 0; s++) {
      v = v * 16 + (uint32_t)hex_value(*s);
      // Checked after each digit, so v is at most 0xffff before the next step and cannot wrap.
      // Leading zeros are not limited: "00001" is 1.
      if (v > 0xffff) return false;
    }
    // Rejects an empty group, as in a second "::", and stops before a write past max entries.
    if (s == start || *n == max) return false;
    groups[(*n)++] = (uint16_t)v;
    if (s == end) return true;
    if (*s != ':' || ++s == end) return false;  // a colon must be followed by a group
  }
}

}  // namespace

bool os_ipv4_cstr_set(os_ipv4_t *ipv4, const char *cstr) {
  PL_ASSERT_RET_TAG("pal", cstr, "cstr", false);
  os_ipv4_t out{};
  unsigned v = 0;
  int count = 0;
  bool ok = true;
  for (const char *p = cstr;; p++) {
    char c = *p;
    if (c >= '0' && c <= '9') {
      // Testing before the multiplication keeps v at 2559 or less (255 * 10 + 9), however many
      // digits follow.
      if (v > 255) {
        ok = false;
        break;
      }
      v = v * 10 + (unsigned)(c - '0');
    } else if (c == '.' || c == 0) {
      // Catches a part such as 256 that has just ended, and a fifth part before it would be
      // written past the four bytes.
      if (v > 255 || count >= 4) {
        ok = false;
        break;
      }
      out.bytes[count++] = (uint8_t)v;
      v = 0;
      if (c == 0) break;
    } else {
      ok = false;
      break;
    }
  }
  if (ipv4 != nullptr) *ipv4 = out;  // the parts read so far, also on failure
  // The count rejects short texts: "1.2.3" ends with three parts.
  return ok && count == 4;
}

// "::ffff:a.b.c.d" and "::a.b.c.d" carry an IPv4 address; otherwise one to
// eight groups with at most one "::" that stands for one or more zero groups,
// and an optional "%scope" after them.
bool os_ipv6_cstr_set(os_ipv6_t *ipv6, const char *cstr) {
  PL_ASSERT_RET_TAG("pal", cstr, "cstr", false);
  os_ipv6_t out{};
  os_ipv4_t v4;
  // If the rest is not dotted, the group parser takes over with the same outcome: "::ffff:102:304"
  // gives the bytes of ::ffff:1.2.3.4.
  if (strncasecmp(cstr, "::ffff:", 7) == 0 && os_ipv4_cstr_set(&v4, cstr + 7)) {
    os_ipv4_to_ipv6_mapped(&v4, &out);
  } else if (strncmp(cstr, "::", 2) == 0 && strchr(cstr, '.') && os_ipv4_cstr_set(&v4, cstr + 2)) {
    memcpy(out.bytes + 12, v4.bytes, 4);
  } else {
    const char *end = cstr + strlen(cstr);
    if (const char *pct = strchr(cstr, '%')) {
      if (pct[1] == 0) return false;
      uint32_t scope = 0;
      for (const char *p = pct + 1; *p >= '0' && *p <= '9'; p++) scope = scope * 10 + (uint32_t)(*p - '0');
      out.scope_id = scope;
      // Ends the group text at the '%', since parse_groups accepts only hex digits and colons.
      end = pct;
    }
    uint16_t head[8], tail[8];
    int nh = 0, nt = 0;
    const char *dc = nullptr;
    // Finds the first "::" only; a second one is rejected later by parse_groups as an empty group.
    for (const char *p = cstr; p + 1 < end; p++)
      if (p[0] == ':' && p[1] == ':') {
        dc = p;
        break;
      }
    if (dc == nullptr) {
      // Without "::" nothing can be filled in, so exactly eight groups are required.
      if (!parse_groups(cstr, end, head, 8, &nh, false) || nh != 8) return false;
    } else {
      const char *rest = dc + 2;
      if (rest < end && *rest == ':') return false;  // ":::"
      // Either side may be empty, which allows "::1", "fe80::" and "::" alone.
      if (!parse_groups(cstr, dc, head, 7, &nh, true)) return false;
      if (!parse_groups(rest, end, tail, 7, &nt, true)) return false;
      if (nh + nt > 7) return false;  // "::" stands for at least one group
    }
    uint16_t g[8] = {};
    for (int i = 0; i < nh; i++) g[i] = head[i];
    // Groups after "::" are aligned to the end: "fe80::1:2" has nh 1 and nt 2, so fe80 goes to
    // g[0], 1 to g[6], 2 to g[7], and the zeros between remain.
    for (int i = 0; i < nt; i++) g[8 - nt + i] = tail[i];
    for (int i = 0; i < 8; i++) {
      out.bytes[2 * i] = (uint8_t)(g[i] >> 8);
      out.bytes[2 * i + 1] = (uint8_t)g[i];
    }
  }
  if (ipv6 != nullptr) *ipv6 = out;
  return true;
}

bool os_unixaddr_cstr_set(os_unixaddr_t *unixaddr, const char *cstr, bool is_abstract) {
  PL_ASSERT_RET_TAG("pal", unixaddr && cstr, "unixaddr", false);
  size_t n = strnlen(cstr, sizeof unixaddr->path);
  // At most 107 characters fit, which keeps a terminating zero in the 108-byte path. The target is
  // still unchanged at this point.
  if (n >= sizeof unixaddr->path) return false;
  unixaddr->is_abstract = is_abstract ? 1 : 0;
  memset(unixaddr->path, 0, sizeof unixaddr->path);
  memcpy(unixaddr->path, cstr, n);
  return true;
}

int os_ipv4_cstr_is_same_net(const char *addr, const char *mask, const char *other) {
  os_ipv4_t a, m, o;
  if (!addr || !mask || !other || !os_ipv4_cstr_set(&a, addr) || !os_ipv4_cstr_set(&m, mask) ||
      !os_ipv4_cstr_set(&o, other))
    return -1;
  return (a.word & m.word) == (o.word & m.word) ? 1 : 0;
}

char *os_ipv4_cstr(const os_ipv4_t *ipv4, char *data, size_t maxn) {
  PL_ASSERT_RET_TAG("pal", ipv4 && data && maxn >= OS_IPV4_CSTR_MAXN,
                    "ipv4 && data && maxn >= OS_IPV4_CSTR_MAXN", nullptr);
  const uint8_t *b = ipv4->bytes;
  snprintf(data, maxn, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return data;
}

char *os_ipv6_cstr(const os_ipv6_t *ipv6, char *data, size_t maxn) {
  PL_ASSERT_RET_TAG("pal", ipv6 && data && maxn >= OS_IPV6_CSTR_MAXN,
                    "ipv6 && data && maxn >= OS_IPV6_CSTR_MAXN", nullptr);
  unsigned g[8];
  for (int i = 0; i < 8; i++) g[i] = (unsigned)(ipv6->bytes[2 * i] << 8 | ipv6->bytes[2 * i + 1]);
  // Holds '%', up to ten digits and the zero. With 39 characters for the groups the text needs at
  // most 51 bytes, within the required 60.
  char scope[16] = "";
  if (os_ipv6_is_linklocal(ipv6) || os_ipv6_is_mc_linklocal(ipv6)) snprintf(scope, sizeof scope, "%%%u", ipv6->scope_id);
  snprintf(data, maxn, "%04x:%04x:%04x:%04x:%04x:%04x:%04x:%04x%s", g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7],
           scope);
  return data;
}

char *os_unixaddr_cstr(const os_unixaddr_t *unixaddr, char *data, size_t maxn) {
  PL_ASSERT_RET_TAG("pal", unixaddr && data && maxn >= OS_UNIXADDR_CSTR_MAXN,
                    "unixaddr && data && maxn >= OS_UNIXADDR_CSTR_MAXN", nullptr);
  // The precision stops reading at the end of path even if it holds no terminating zero.
  snprintf(data, maxn, "%.*s", (int)sizeof unixaddr->path, unixaddr->path);
  return data;
}

char *os_ipaddr_ip_cstr(const os_ipaddr_t *ipaddr, char *data, size_t maxn) {
  PL_ASSERT_RET_TAG("pal", ipaddr && data && maxn, "ipaddr && data && maxn", nullptr);
  if (ipaddr->have_ip) {
    switch (ipaddr->family) {
      case OS_IPADDR_FAMILY_IPV4: return os_ipv4_cstr(&ipaddr->addr.ipv4, data, maxn);
      case OS_IPADDR_FAMILY_IPV6: return os_ipv6_cstr(&ipaddr->addr.ipv6, data, maxn);
      case OS_IPADDR_FAMILY_UNIX: return os_unixaddr_cstr(&ipaddr->addr.unixaddr, data, maxn);
      default: break;
    }
  }
  switch (ipaddr->family) {
    case OS_IPADDR_FAMILY_IPV6:
      PL_ASSERT_TAG("pal", maxn >= OS_IPV6_CSTR_MAXN, "maxn >= OS_IPV6_CSTR_MAXN");
      snprintf(data, maxn, "::");
      break;
    case OS_IPADDR_FAMILY_UNIX:
      PL_ASSERT_TAG("pal", maxn >= OS_UNIXADDR_CSTR_MAXN, "maxn >= OS_UNIXADDR_CSTR_MAXN");
      memset(data, 0, maxn);
      break;
    default:
      PL_ASSERT_TAG("pal", maxn >= OS_IPV4_CSTR_MAXN, "maxn >= OS_IPV4_CSTR_MAXN");
      snprintf(data, maxn, "0.0.0.0");
      break;
  }
  return data;
}

char *os_ipaddr_cstr(const os_ipaddr_t *ipaddr, char *data, size_t maxn) {
  PL_ASSERT_RET_TAG("pal", ipaddr && data && maxn >= OS_IPADDR_CSTR_MAXN,
                    "ipaddr && data && maxn >= OS_IPADDR_CSTR_MAXN", nullptr);
  // An unset address gives this fixed text whatever its family and port are.
  if (!ipaddr->have_ip) {
    snprintf(data, maxn, "0.0.0.0:0");
    return data;
  }
  // A unix path needs a buffer of 108 bytes, more than the 80 checked above; with less,
  // os_unixaddr_cstr returns nullptr.
  if (ipaddr->family == OS_IPADDR_FAMILY_UNIX) return os_unixaddr_cstr(&ipaddr->addr.unixaddr, data, maxn);
  char ip[OS_IPV6_CSTR_MAXN];
  if (os_ipaddr_ip_cstr(ipaddr, ip, sizeof ip) == nullptr) return nullptr;
  const bool v6 = ipaddr->family == OS_IPADDR_FAMILY_IPV6;
  snprintf(data, maxn, "%s%s%s:%u", v6 ? "[" : "", ip, v6 ? "]" : "", ipaddr->port);
  return data;
}

// The address without its port: an IPv6 text keeps its brackets and a unix
// path stays whole (cutting at the first ':' would fall inside them).
char *os_ipaddr_cstr_noport(const os_ipaddr_t *ipaddr, char *data, size_t maxn) {
  if (os_ipaddr_cstr(ipaddr, data, maxn) == nullptr) return nullptr;
  if (ipaddr->have_ip && ipaddr->family == OS_IPADDR_FAMILY_UNIX) return data;
  if (ipaddr->have_ip && ipaddr->family == OS_IPADDR_FAMILY_IPV6) {
    // Cuts after the bracket, so "[...]:80" becomes "[...]".
    if (char *close = strchr(data, ']')) close[1] = 0;
    return data;
  }
  if (char *colon = strchr(data, ':')) *colon = 0;
  return data;
}
