// The address record os_ipaddr_t and its parts: clearing, copying, families,
// ports, IPv4/IPv6 mapping, setters from parts, texts and bytes, and tests.
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/network/addr.h"

namespace {

// Treats an address record as a tagged value: family tells which member of the addr union applies,
// have_ip whether it holds an address at all, and the port stands apart from both. Texts and bytes
// are first turned into a local part and then handed to the typed setters, which write family,
// have_ip and the union together, so non-null input that is rejected leaves the old address in
// place. IPv4 and its mapped IPv6 form count as the same address: comparison converts a local
// copy, while os_ipaddr_ipv4 and os_ipaddr_ipv6 rewrite the record itself. No locking is done, so
// threads sharing a record must arrange it themselves.
constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool is_mapped(const os_ipv6_t *v6) { return memcmp(v6->bytes, kMappedPrefix, 12) == 0; }

// A family outside the table where one is required is a programming error.
[[noreturn]] void bad_family() {
  PL_ASSERT_TAG("pal", false, "0");
  pl_crash();
}

// Only these two families have a fixed byte size, which os_ipaddr_ip_bin_set relies on.
bool is_ip_family(int f) { return f == OS_IPADDR_FAMILY_IPV4 || f == OS_IPADDR_FAMILY_IPV6; }

}  // namespace

// ---- parts ----

void os_ipv4_clear(os_ipv4_t *ipv4) {
  // The last macro argument is the value to return when the condition fails; it is left blank in
  // void functions.
  PL_ASSERT_RET_TAG("pal", ipv4, "ipv4", );
  ipv4->word = 0;
}

bool os_ipv4_is_any(const os_ipv4_t *ipv4) {
  PL_ASSERT_RET_TAG("pal", ipv4, "ipv4", false);
  // Zero is the same in either byte order, so the word can be compared without conversion.
  return ipv4->word == 0;
}

bool os_ipv4_is_loopback(const os_ipv4_t *ipv4) {
  PL_ASSERT_RET_TAG("pal", ipv4, "ipv4", false);
  static constexpr uint8_t kLoop[4] = {127, 0, 0, 1};
  return memcmp(ipv4->bytes, kLoop, 4) == 0;
}

bool os_ipv4_is_equal(const os_ipv4_t *ipv4, const os_ipv4_t *other) {
  PL_ASSERT_RET_TAG("pal", ipv4 && other, "ipv4 && other", false);
  return memcmp(ipv4->bytes, other->bytes, 4) == 0;
}

void os_ipv6_clear(os_ipv6_t *ipv6) {
  PL_ASSERT_RET_TAG("pal", ipv6, "ipv6", );
  // Covers the scope id as well as the 16 address bytes.
  memset(ipv6, 0, sizeof *ipv6);
}

bool os_ipv6_is_any(const os_ipv6_t *ipv6) {
  PL_ASSERT_RET_TAG("pal", ipv6, "ipv6", false);
  static constexpr uint8_t kZero[16] = {};
  return memcmp(ipv6->bytes, kZero, 16) == 0;
}

bool os_ipv6_is_loopback(const os_ipv6_t *ipv6) {
  PL_ASSERT_RET_TAG("pal", ipv6, "ipv6", false);
  static constexpr uint8_t kLoop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return memcmp(ipv6->bytes, kLoop, 16) == 0;
}

// Matches the prefix fe80::/10: the mask 0xc0 keeps the top two bits of the second byte, so fe80
// to febf pass (0xbf & 0xc0 is 0x80) and fec0 does not.
bool os_ipv6_is_linklocal(const os_ipv6_t *ipv6) {
  PL_ASSERT_RET_TAG("pal", ipv6, "ipv6", false);
  return ipv6->bytes[0] == 0xfe && (ipv6->bytes[1] & 0xc0) == 0x80;
}

// Matches fec0::/10, the range right after link-local: the top two bits of the second byte must
// both be set, as in fec0 to feff.
bool os_ipv6_is_sitelocal(const os_ipv6_t *ipv6) {
  PL_ASSERT_RET_TAG("pal", ipv6, "ipv6", false);
  return ipv6->bytes[0] == 0xfe && (ipv6->bytes[1] & 0xc0) == 0xc0;
}

bool os_ipv6_is_multicast(const os_ipv6_t *ipv6) {
  PL_ASSERT_RET_TAG("pal", ipv6, "ipv6", false);
  return ipv6->bytes[0] == 0xff;
}

// The low four bits of the second byte hold the multicast scope, and 2 is link-local. The high
// four are flags and are ignored, so ff02:: and ff12:: both match.
bool os_ipv6_is_mc_linklocal(const os_ipv6_t *ipv6) {
  PL_ASSERT_RET_TAG("pal", ipv6, "ipv6", false);
  return ipv6->bytes[0] == 0xff && (ipv6->bytes[1] & 0x0f) == 2;
}

// The scope id counts only where an address is unique per link: fe80::1 with scope 2 differs from
// fe80::1 with scope 3, but a global address is equal whatever its scope ids are. Testing one side
// for link-local is enough, as the bytes are already known to match.
bool os_ipv6_is_equal(const os_ipv6_t *ipv6, const os_ipv6_t *other) {
  PL_ASSERT_RET_TAG("pal", ipv6 && other, "ipv6 && other", false);
  if (memcmp(ipv6->bytes, other->bytes, 16) != 0) return false;
  if (os_ipv6_is_linklocal(ipv6) || os_ipv6_is_mc_linklocal(ipv6)) return ipv6->scope_id == other->scope_id;
  return true;
}

void os_unixaddr_clear(os_unixaddr_t *unixaddr) {
  PL_ASSERT_RET_TAG("pal", unixaddr, "unixaddr", );
  memset(unixaddr->path, 0, sizeof unixaddr->path);
}

bool os_unixaddr_is_abstract(const os_unixaddr_t *unixaddr) {
  PL_ASSERT_RET_TAG("pal", unixaddr, "unixaddr", false);
  return unixaddr->is_abstract != 0;
}

bool os_unixaddr_is_equal(const os_unixaddr_t *unixaddr, const os_unixaddr_t *other) {
  PL_ASSERT_RET_TAG("pal", unixaddr && other, "unixaddr && other", false);
  return strncmp(unixaddr->path, other->path, sizeof unixaddr->path) == 0;
}

void os_ipv4_to_ipv6_mapped(const os_ipv4_t *ipv4, os_ipv6_t *ipv6) {
  PL_ASSERT_RET_TAG("pal", ipv4 && ipv6, "ipv4 && ipv6", );
  // Within a record both pointers name the same union, where scope_id lies over the IPv4 bytes;
  // without this copy the next assignment would zero the address before it is moved.
  os_ipv4_t v4 = *ipv4;  // ipv4 may live inside *ipv6
  ipv6->scope_id = 0;
  memcpy(ipv6->bytes, kMappedPrefix, 12);
  memcpy(ipv6->bytes + 12, v4.bytes, 4);
}

// Returns false and leaves ipv4 untouched when the address is not a mapped one. os_ipaddr_ipv4 and
// os_ipaddr_family_set depend on this, since they pass an ipv4 that shares storage with ipv6.
bool os_ipv6_mapped_to_ipv4(const os_ipv6_t *ipv6, os_ipv4_t *ipv4) {
  PL_ASSERT_RET_TAG("pal", ipv6 && ipv4, "ipv6 && ipv4", false);
  if (!is_mapped(ipv6)) return false;
  uint8_t b[4];
  memcpy(b, ipv6->bytes + 12, 4);
  memcpy(ipv4->bytes, b, 4);
  return true;
}

// ---- the record ----

void os_ipaddr_clear(os_ipaddr_t *ipaddr) {
  // The union keeps its old bytes; with have_ip at 0 they carry no meaning, so records must not be
  // compared with memcmp.
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", );
  ipaddr->family = OS_IPADDR_FAMILY_NONE;
  ipaddr->have_ip = 0;
  ipaddr->port = 0;
}

void os_ipaddr_copy(os_ipaddr_t *ipaddr, const os_ipaddr_t *copied) {
  PL_ASSERT_RET_TAG("pal", ipaddr && copied, "ipaddr && copied", );
  if (!copied->have_ip) {
    ipaddr->port = copied->port;
    ipaddr->family = copied->family;
  } else if (copied->family == OS_IPADDR_FAMILY_IPV4) {
    ipaddr->port = copied->port;
    ipaddr->family = OS_IPADDR_FAMILY_IPV4;
    // Only four bytes are copied here; the rest of the target's union, sized for the 109-byte unix
    // part, keeps what it held.
    ipaddr->addr.ipv4 = copied->addr.ipv4;
    ipaddr->have_ip = 1;
  } else {
    *ipaddr = *copied;
  }
}

// Family and port stay, so the record still tells which kind of address belongs in it.
void os_ipaddr_ip_clear(os_ipaddr_t *ipaddr) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", );
  ipaddr->have_ip = 0;
}

bool os_ipaddr_ip_is_empty(const os_ipaddr_t *ipaddr) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", true);
  return !ipaddr->have_ip;
}

bool os_ipaddr_is_empty(const os_ipaddr_t *ipaddr) { return os_ipaddr_ip_is_empty(ipaddr); }

// An unset address counts as the wildcard, which os_sockaddr_load uses to leave the system address
// zeroed. A set unix address is never a wildcard.
bool os_ipaddr_ip_is_any(const os_ipaddr_t *ipaddr) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", true);
  if (!ipaddr->have_ip) return true;
  switch (ipaddr->family) {
    case OS_IPADDR_FAMILY_IPV4: return os_ipv4_is_any(&ipaddr->addr.ipv4);
    case OS_IPADDR_FAMILY_IPV6: return os_ipv6_is_any(&ipaddr->addr.ipv6);
    default: return false;
  }
}

bool os_ipaddr_ip_is_loopback(const os_ipaddr_t *ipaddr) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", false);
  switch (ipaddr->family) {
    case OS_IPADDR_FAMILY_IPV4: return os_ipv4_is_loopback(&ipaddr->addr.ipv4);
    case OS_IPADDR_FAMILY_IPV6: return os_ipv6_is_loopback(&ipaddr->addr.ipv6);
    default: return false;
  }
}

bool os_ipaddr_ip_is_equal(const os_ipaddr_t *ipaddr, const os_ipaddr_t *other) {
  PL_ASSERT_RET_TAG("pal", ipaddr && other, "ipaddr && other", false);
  // Two unset addresses are equal even if their families differ; a set one never equals an unset
  // one.
  if (!ipaddr->have_ip || !other->have_ip) return !ipaddr->have_ip && !other->have_ip;
  const int fa = ipaddr->family, fb = other->family;
  // Unix addresses are dealt with first, so the cases below need to consider IP families only.
  if (fa == OS_IPADDR_FAMILY_UNIX || fb == OS_IPADDR_FAMILY_UNIX)
    return fa == fb && os_unixaddr_is_equal(&ipaddr->addr.unixaddr, &other->addr.unixaddr);
  // Receives the unmapped form, so that neither const record is changed by the comparison.
  os_ipv4_t v4;
  if (fa == OS_IPADDR_FAMILY_IPV4 && fb == OS_IPADDR_FAMILY_IPV4)
    return os_ipv4_is_equal(&ipaddr->addr.ipv4, &other->addr.ipv4);
  if (fa == OS_IPADDR_FAMILY_IPV4 && fb == OS_IPADDR_FAMILY_IPV6)
    return os_ipv6_mapped_to_ipv4(&other->addr.ipv6, &v4) && os_ipv4_is_equal(&ipaddr->addr.ipv4, &v4);
  if (fa == OS_IPADDR_FAMILY_IPV6 && fb == OS_IPADDR_FAMILY_IPV6)
    return os_ipv6_is_equal(&ipaddr->addr.ipv6, &other->addr.ipv6);
  if (fa == OS_IPADDR_FAMILY_IPV6 && fb == OS_IPADDR_FAMILY_IPV4)
    return os_ipv6_mapped_to_ipv4(&ipaddr->addr.ipv6, &v4) && os_ipv4_is_equal(&v4, &other->addr.ipv4);
  return false;
}

bool os_ipaddr_is_equal(const os_ipaddr_t *ipaddr, const os_ipaddr_t *other) {
  PL_ASSERT_RET_TAG("pal", ipaddr && other, "ipaddr && other", false);
  return ipaddr->port == other->port && os_ipaddr_ip_is_equal(ipaddr, other);
}

int os_ipaddr_family(const os_ipaddr_t *ipaddr) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", OS_IPADDR_FAMILY_NONE);
  return ipaddr->family;
}

// IPv4 to IPv6 maps the address; IPv6 to IPv4 keeps a mapped address as its
// IPv4 form and drops any other. A set family never changes between unix and
// IP, but may always become or leave family 0.
void os_ipaddr_family_set(os_ipaddr_t *ipaddr, int family) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", );
  // The field has only seven bits, so an unchecked value could be cut down to a different family
  // when stored below.
  if (family < OS_IPADDR_FAMILY_NONE || family > OS_IPADDR_FAMILY_UNIX) bad_family();
  const int from = ipaddr->family;
  // Fails when exactly one of the two families is unix. Family 0 on either side skips the test,
  // which makes unix to 0 to IPv4 the permitted way round.
  if (from != OS_IPADDR_FAMILY_NONE && family != OS_IPADDR_FAMILY_NONE &&
      (from == OS_IPADDR_FAMILY_UNIX) != (family == OS_IPADDR_FAMILY_UNIX))
    bad_family();
  // The bytes are converted while the old family still describes them; the new family is stored
  // afterwards.
  if (ipaddr->have_ip && from == OS_IPADDR_FAMILY_IPV4 && family == OS_IPADDR_FAMILY_IPV6) {
    os_ipv4_to_ipv6_mapped(&ipaddr->addr.ipv4, &ipaddr->addr.ipv6);
  } else if (ipaddr->have_ip && from == OS_IPADDR_FAMILY_IPV6 && family == OS_IPADDR_FAMILY_IPV4) {
    if (!os_ipv6_mapped_to_ipv4(&ipaddr->addr.ipv6, &ipaddr->addr.ipv4)) ipaddr->have_ip = 0;
  }
  ipaddr->family = (uint8_t)family;
  // Keeps the rule that a record set to family 0 holds no address.
  if (family == OS_IPADDR_FAMILY_NONE) ipaddr->have_ip = 0;
}

uint16_t os_ipaddr_port(const os_ipaddr_t *ipaddr) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", 0);
  return ipaddr->port;
}

void os_ipaddr_port_set(os_ipaddr_t *ipaddr, uint16_t port) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", );
  ipaddr->port = port;
}

// May change the record: a mapped address is rewritten as IPv4 and the family follows. Any other
// IPv6 address, and any unix one, gives nullptr and stays as it was. The pointer leads into the
// record, so it is valid only as long as the record and its family are.
os_ipv4_t *os_ipaddr_ipv4(os_ipaddr_t *ipaddr) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", nullptr);
  if (ipaddr->have_ip && ipaddr->family == OS_IPADDR_FAMILY_IPV6 &&
      os_ipv6_mapped_to_ipv4(&ipaddr->addr.ipv6, &ipaddr->addr.ipv4))
    ipaddr->family = OS_IPADDR_FAMILY_IPV4;
  // The family alone decides here, so an IPv4 record without an address also yields a pointer;
  // callers need have_ip to know whether the bytes mean anything.
  return ipaddr->family == OS_IPADDR_FAMILY_IPV4 ? &ipaddr->addr.ipv4 : nullptr;
}

void os_ipaddr_ipv4_set(os_ipaddr_t *ipaddr, const os_ipv4_t *ipv4) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", );
  // A null source removes the address but keeps family and port, unlike the IPv6 and unix setters,
  // which require a source.
  if (ipv4 == nullptr) {
    ipaddr->have_ip = 0;
    return;
  }
  ipaddr->family = OS_IPADDR_FAMILY_IPV4;
  ipaddr->have_ip = 1;
  ipaddr->addr.ipv4 = *ipv4;
}

// The counterpart of os_ipaddr_ipv4: an IPv4 record always becomes IPv6, even when it has no
// address to map. A later os_ipaddr_ipv4 call turns a mapped address back.
os_ipv6_t *os_ipaddr_ipv6(os_ipaddr_t *ipaddr) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", nullptr);
  if (ipaddr->family == OS_IPADDR_FAMILY_IPV4) {
    if (ipaddr->have_ip) os_ipv4_to_ipv6_mapped(&ipaddr->addr.ipv4, &ipaddr->addr.ipv6);
    ipaddr->family = OS_IPADDR_FAMILY_IPV6;
  }
  return ipaddr->family == OS_IPADDR_FAMILY_IPV6 ? &ipaddr->addr.ipv6 : nullptr;
}

void os_ipaddr_ipv6_set(os_ipaddr_t *ipaddr, const os_ipv6_t *ipv6) {
  PL_ASSERT_RET_TAG("pal", ipaddr && ipv6, "ipaddr && ipv6", );
  ipaddr->family = OS_IPADDR_FAMILY_IPV6;
  ipaddr->have_ip = 1;
  ipaddr->addr.ipv6 = *ipv6;
}

// Stricter than the two IP accessors: without an address the result is nullptr even if the family
// is unix.
os_unixaddr_t *os_ipaddr_unix(os_ipaddr_t *ipaddr) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", nullptr);
  return ipaddr->have_ip && ipaddr->family == OS_IPADDR_FAMILY_UNIX ? &ipaddr->addr.unixaddr : nullptr;
}

void os_ipaddr_unix_set(os_ipaddr_t *ipaddr, const os_unixaddr_t *unixaddr) {
  PL_ASSERT_RET_TAG("pal", ipaddr && unixaddr, "ipaddr && unixaddr", );
  ipaddr->family = OS_IPADDR_FAMILY_UNIX;
  ipaddr->have_ip = 1;
  ipaddr->addr.unixaddr = *unixaddr;
}

// Takes over family and address but never the port. The source's family must be one of the three
// real ones, as family 0 ends in bad_family; a null source only clears the address.
void os_ipaddr_ip_set(os_ipaddr_t *ipaddr, const os_ipaddr_t *other) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", );
  if (other == nullptr) {
    ipaddr->have_ip = 0;
    return;
  }
  switch (other->family) {
    case OS_IPADDR_FAMILY_IPV4: os_ipaddr_ipv4_set(ipaddr, &other->addr.ipv4); break;
    case OS_IPADDR_FAMILY_IPV6: os_ipaddr_ipv6_set(ipaddr, &other->addr.ipv6); break;
    case OS_IPADDR_FAMILY_UNIX: os_ipaddr_unix_set(ipaddr, &other->addr.unixaddr); break;
    default: bad_family();
  }
}

// A null ipaddr with a non-null text makes this a pure syntax check. A text that does not parse,
// or a family outside the table, returns false with the record unchanged.
bool os_ipaddr_ip_cstr_set(os_ipaddr_t *ipaddr, const char *cstr, int family) {
  if (cstr == nullptr) {
    if (ipaddr != nullptr) {
      // The mask fits the value to the seven-bit field. This path returns false although the
      // record was changed, so false alone does not mean that nothing happened.
      ipaddr->family = (uint8_t)(family & 0x7f);
      ipaddr->have_ip = 0;
    }
    return false;
  }
  os_ipaddr_t parsed{};
  bool ok = false;
  if (family == OS_IPADDR_FAMILY_NONE || family == OS_IPADDR_FAMILY_IPV4) {
    os_ipv4_t v4;
    ok = os_ipv4_cstr_set(&v4, cstr);
    if (ok) os_ipaddr_ipv4_set(&parsed, &v4);
  }
  if (!ok && (family == OS_IPADDR_FAMILY_NONE || family == OS_IPADDR_FAMILY_IPV6)) {
    os_ipv6_t v6;
    ok = os_ipv6_cstr_set(&v6, cstr);
    if (ok) os_ipaddr_ipv6_set(&parsed, &v6);
  }
  if (family == OS_IPADDR_FAMILY_UNIX) {
    os_unixaddr_t u;
    ok = os_unixaddr_cstr_set(&u, cstr, false);
    if (ok) os_ipaddr_unix_set(&parsed, &u);
  }
  // Copying through os_ipaddr_ip_set leaves the caller's port alone; the zero port of parsed is
  // not carried over.
  if (ok && ipaddr != nullptr) os_ipaddr_ip_set(ipaddr, &parsed);
  return ok;
}

bool os_ipaddr_set(os_ipaddr_t *ipaddr, const char *cstr, uint16_t port, int family) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", false);
  // Unix addresses have no port, so the argument is dropped for them. The port is stored before
  // the text is parsed and stays so when parsing fails.
  ipaddr->port = family == OS_IPADDR_FAMILY_UNIX ? 0 : port;
  return os_ipaddr_ip_cstr_set(ipaddr, cstr, family);
}

// Takes raw bytes in network order. Null data acts like a null text: family set, address removed,
// false returned.
bool os_ipaddr_ip_bin_set(os_ipaddr_t *ipaddr, const void *data, size_t size, int family) {
  if (data == nullptr) {
    if (ipaddr != nullptr) {
      ipaddr->family = (uint8_t)(family & 0x7f);
      ipaddr->have_ip = 0;
    }
    return false;
  }
  // The size must match exactly, 4 for IPv4 and 16 for IPv6; a unix family is refused whatever the
  // size.
  if (!is_ip_family(family) || size != (family == OS_IPADDR_FAMILY_IPV4 ? 4u : 16u)) return false;
  // Without a record the call only answers whether family and size go together.
  if (ipaddr == nullptr) return true;
  if (family == OS_IPADDR_FAMILY_IPV4) {
    os_ipv4_t v4;
    memcpy(v4.bytes, data, 4);
    os_ipaddr_ipv4_set(ipaddr, &v4);
  } else {
    os_ipv6_t v6;
    // Raw bytes carry no scope, so it is set to 0 here; otherwise an indeterminate value would be
    // copied into the record.
    v6.scope_id = 0;
    memcpy(v6.bytes, data, 16);
    os_ipaddr_ipv6_set(ipaddr, &v6);
  }
  return true;
}

bool os_ipaddr_bin_set(os_ipaddr_t *ipaddr, const void *data, size_t size, int family) {
  PL_ASSERT_RET_TAG("pal", ipaddr, "ipaddr", false);
  return os_ipaddr_ip_bin_set(ipaddr, data, size, family);
}

bool os_ipaddr_unix_set_cstr(os_ipaddr_t *ipaddr, const char *path, bool is_abstract) {
  PL_ASSERT_RET_TAG("pal", ipaddr && path, "ipaddr && unixaddr", false);
  os_unixaddr_t u;
  if (!os_unixaddr_cstr_set(&u, path, is_abstract)) return false;
  os_ipaddr_unix_set(ipaddr, &u);
  // Reached only after the path was accepted, so a path that is too long changes neither address
  // nor port.
  ipaddr->port = 0;
  return true;
}

// Passing nullptr as the target runs the parser for its verdict alone.
bool os_ipaddr_is_ipv4_cstr(const char *cstr) {
  PL_ASSERT_RET_TAG("pal", cstr, "cstr", false);
  return os_ipv4_cstr_set(nullptr, cstr);
}

bool os_ipaddr_is_ipv6_cstr(const char *cstr) {
  PL_ASSERT_RET_TAG("pal", cstr, "cstr", false);
  return os_ipv6_cstr_set(nullptr, cstr);
}
