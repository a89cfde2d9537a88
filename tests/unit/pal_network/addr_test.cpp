// Tests of address records: IPv4 and IPv6 parsers and texts, unix paths,
// equality across mapped forms, family changes and socket-address round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

#include "common/capture.h"
#include "libpal/network/addr.h"

namespace {

// Drives address records through their conversions: text to bytes and back, IPv4 to mapped IPv6
// and back, and record to socket address and back. Most tests are tables whose rows name the input
// and the expected outcome, and the row's text is printed on failure. A record carries a family, a
// port and an address that may be absent, and several checks depend on that absent state. Where a
// call must refuse its arguments, a capture object opened beforehand collects the logged
// condition.
TEST(AddrIpv4, Parser) {
  struct {
    const char *text;
    bool ok;
    uint8_t b[4];
  } rows[] = {
      {"10.0.0.1", true, {10, 0, 0, 1}},
      {"255.255.255.255", true, {255, 255, 255, 255}},
      {"1..2.3", true, {1, 0, 2, 3}},  // an empty part counts as 0
      {"192.168.1.300", false, {}},
      {"1.2.3", false, {}},
      {"1.2.3.4.5", false, {}},
      {"1.2.3.a", false, {}},
      {" 1.2.3.4", false, {}},
  };
  for (auto &r : rows) {
    os_ipv4_t v;
    EXPECT_EQ(os_ipv4_cstr_set(&v, r.text), r.ok) << r.text;
    // The bytes are compared only after success; a refused text leaves v uninitialised here.
    if (r.ok) {
      EXPECT_EQ(memcmp(v.bytes, r.b, 4), 0) << r.text;
    }
    // The yes-or-no form has to agree with the parser on the same text.
    EXPECT_EQ(os_ipaddr_is_ipv4_cstr(r.text), r.ok);
  }
}

TEST(AddrIpv6, Parser) {
  struct {
    const char *text;
    bool ok;
    const char *shown;  // os_ipv6_cstr of the result
  } rows[] = {
      {"::1", true, "0000:0000:0000:0000:0000:0000:0000:0001"},
      {"1::", true, "0001:0000:0000:0000:0000:0000:0000:0000"},
      {"::", true, "0000:0000:0000:0000:0000:0000:0000:0000"},
      {"fe80::1%3", true, "fe80:0000:0000:0000:0000:0000:0000:0001%3"},
      {"::ffff:10.0.0.1", true, "0000:0000:0000:0000:0000:ffff:0a00:0001"},
      {"::FFFF:10.0.0.1", true, "0000:0000:0000:0000:0000:ffff:0a00:0001"},
      {"::10.0.0.1", true, "0000:0000:0000:0000:0000:0000:0a00:0001"},
      {"2001:DB8:0:0:1:2:3:4", true, "2001:0db8:0000:0000:0001:0002:0003:0004"},
      {"::2:3:4:5:6:7:8", true, "0000:0002:0003:0004:0005:0006:0007:0008"},
      {"1:2:3:4:5:6:7::", true, "0001:0002:0003:0004:0005:0006:0007:0000"},
      {"0001:2::", true, "0001:0002:0000:0000:0000:0000:0000:0000"},
      {":::1", false, nullptr},
      {"1:2:3:4:5:6:7:8:9", false, nullptr},
      {"1:2:3:4:5:6:7::8", false, nullptr},
      {"1::2::3", false, nullptr},
      {"1:2", false, nullptr},
      {":1::", false, nullptr},
      {"1::2:", false, nullptr},
      {"12345::", false, nullptr},
      {"g::", false, nullptr},
      {"fe80::1%", false, nullptr},
      {"", false, nullptr},
  };
  for (auto &r : rows) {
    os_ipv6_t v;
    // The fill pattern makes a partial write visible: a parser that stores groups before it meets
    // the error would fail the comparison with the snapshot.
    memset(&v, 0xaa, sizeof v);
    os_ipv6_t before = v;
    EXPECT_EQ(os_ipv6_cstr_set(&v, r.text), r.ok) << r.text;
    if (r.ok) {
      char buf[OS_IPV6_CSTR_MAXN];
      ASSERT_NE(os_ipv6_cstr(&v, buf, sizeof buf), nullptr);
      // The text form writes all eight groups with four lowercase digits and does not shorten
      // zeros.
      EXPECT_STREQ(buf, r.shown) << r.text;
    } else {
      EXPECT_EQ(memcmp(&v, &before, sizeof v), 0) << r.text;  // unchanged on failure
    }
  }
}

TEST(AddrIpv6, ScopeSuffixOnlyWhenLinkLocal) {
  os_ipv6_t v;
  ASSERT_TRUE(os_ipv6_cstr_set(&v, "fe80::1"));
  // The scope is set by hand after parsing, so the suffix must come from the field and not from
  // the parsed text.
  v.scope_id = 2;
  char buf[OS_IPV6_CSTR_MAXN];
  EXPECT_STREQ(os_ipv6_cstr(&v, buf, sizeof buf), "fe80:0000:0000:0000:0000:0000:0000:0001%2");
  ASSERT_TRUE(os_ipv6_cstr_set(&v, "ff02::1"));  // multicast link-local
  v.scope_id = 5;
  EXPECT_STREQ(os_ipv6_cstr(&v, buf, sizeof buf), "ff02:0000:0000:0000:0000:0000:0000:0001%5");
  ASSERT_TRUE(os_ipv6_cstr_set(&v, "2001::1"));
  // The same scope as above, but on a global address, so the text leaves it out.
  v.scope_id = 5;
  EXPECT_STREQ(os_ipv6_cstr(&v, buf, sizeof buf), "2001:0000:0000:0000:0000:0000:0000:0001");
  FdCapture log;
  char small[10];
  // The size is checked against the fixed maximum, and a smaller buffer gives null and a log line.
  EXPECT_EQ(os_ipv6_cstr(&v, small, sizeof small), nullptr);
  EXPECT_NE(log.Text().find("maxn >= OS_IPV6_CSTR_MAXN"), std::string::npos);
}

TEST(AddrIpv6, Classes) {
  // Link-local unicast is decided by the first ten bits, so fe80 through febf belong to it and
  // fec0 starts the site-local range. For multicast the low digit of the second byte is the scope:
  // 2 is link-local and 5 is not. ff02::1 is therefore link-local only in the multicast sense.
  struct {
    const char *text;
    bool ll, sl, mc, mcll, loop, any;
  } rows[] = {
      {"fe80::1", true, false, false, false, false, false},
      {"febf::1", true, false, false, false, false, false},
      {"fec0::1", false, true, false, false, false, false},
      {"ff02::1", false, false, true, true, false, false},
      {"ff05::1", false, false, true, false, false, false},
      {"::1", false, false, false, false, true, false},
      {"::", false, false, false, false, false, true},
  };
  for (auto &r : rows) {
    os_ipv6_t v;
    ASSERT_TRUE(os_ipv6_cstr_set(&v, r.text));
    EXPECT_EQ(os_ipv6_is_linklocal(&v), r.ll) << r.text;
    EXPECT_EQ(os_ipv6_is_sitelocal(&v), r.sl) << r.text;
    EXPECT_EQ(os_ipv6_is_multicast(&v), r.mc) << r.text;
    EXPECT_EQ(os_ipv6_is_mc_linklocal(&v), r.mcll) << r.text;
    EXPECT_EQ(os_ipv6_is_loopback(&v), r.loop) << r.text;
    EXPECT_EQ(os_ipv6_is_any(&v), r.any) << r.text;
  }
}

TEST(AddrRecord, TextForms) {
  os_ipaddr_t a{};
  char buf[OS_IPADDR_CSTR_MAXN];
  // A zeroed record has no family and no address, yet it prints as the IPv4 wildcard with port 0.
  EXPECT_STREQ(os_ipaddr_cstr(&a, buf, sizeof buf), "0.0.0.0:0");
  // With no family given, the text itself decides between IPv4 and IPv6.
  ASSERT_TRUE(os_ipaddr_set(&a, "10.1.2.3", 8080, OS_IPADDR_FAMILY_NONE));
  EXPECT_EQ(os_ipaddr_family(&a), OS_IPADDR_FAMILY_IPV4);
  EXPECT_STREQ(os_ipaddr_cstr(&a, buf, sizeof buf), "10.1.2.3:8080");
  EXPECT_STREQ(os_ipaddr_cstr_noport(&a, buf, sizeof buf), "10.1.2.3");
  ASSERT_TRUE(os_ipaddr_set(&a, "::1", 443, OS_IPADDR_FAMILY_NONE));
  EXPECT_EQ(os_ipaddr_family(&a), OS_IPADDR_FAMILY_IPV6);
  // The brackets keep the port's colon apart from those of the address; the form without a port
  // has them too.
  EXPECT_STREQ(os_ipaddr_cstr(&a, buf, sizeof buf), "[0000:0000:0000:0000:0000:0000:0000:0001]:443");
  EXPECT_STREQ(os_ipaddr_cstr_noport(&a, buf, sizeof buf), "[0000:0000:0000:0000:0000:0000:0000:0001]");
  // The port 99 passed here is dropped.
  ASSERT_TRUE(os_ipaddr_set(&a, "/tmp/sock", 99, OS_IPADDR_FAMILY_UNIX));
  EXPECT_EQ(os_ipaddr_port(&a), 0);  // unix addresses have no port
  char ubuf[OS_UNIXADDR_CSTR_MAXN];
  EXPECT_STREQ(os_ipaddr_cstr(&a, ubuf, sizeof ubuf), "/tmp/sock");
  // Without an address, the part text by family.
  os_ipaddr_t e{};
  // Only the family is set, so the wildcard text of that family is expected.
  e.family = OS_IPADDR_FAMILY_IPV6;
  EXPECT_STREQ(os_ipaddr_ip_cstr(&e, buf, sizeof buf), "::");
  e.family = OS_IPADDR_FAMILY_IPV4;
  EXPECT_STREQ(os_ipaddr_ip_cstr(&e, buf, sizeof buf), "0.0.0.0");
  FdCapture log;
  char small[40];
  // The record still holds the short path "/tmp/sock", which would fit into 40 bytes; the refusal
  // depends on the buffer size and not on the text length.
  EXPECT_EQ(os_ipaddr_cstr(&a, small, sizeof small), nullptr);
  EXPECT_NE(log.Text().find("maxn >= OS_IPADDR_CSTR_MAXN"), std::string::npos);
}

TEST(AddrRecord, TextRoundTrips) {
  for (const char *t : {"10.0.0.1", "0.0.0.0", "255.1.2.3", "::1", "2001:db8::42", "fe80::9%7", "::ffff:1.2.3.4"}) {
    os_ipaddr_t a{};
    ASSERT_TRUE(os_ipaddr_ip_cstr_set(&a, t, OS_IPADDR_FAMILY_NONE)) << t;
    char buf[OS_IPADDR_CSTR_MAXN];
    ASSERT_NE(os_ipaddr_ip_cstr(&a, buf, sizeof buf), nullptr);
    os_ipaddr_t b{};
    ASSERT_TRUE(os_ipaddr_ip_cstr_set(&b, buf, OS_IPADDR_FAMILY_NONE)) << buf;
    // Records are compared instead of texts, because "::1" is printed in its long form.
    EXPECT_TRUE(os_ipaddr_ip_is_equal(&a, &b)) << t << " -> " << buf;
    // Equality ignores the scope of addresses that are not link-local, so the scope is compared
    // separately.
    EXPECT_EQ(a.addr.ipv6.scope_id, b.addr.ipv6.scope_id);
  }
}

TEST(AddrRecord, EqualityAcrossMappedForms) {
  os_ipaddr_t v4{}, v6{}, other{}, none{}, none2{}, u{};
  ASSERT_TRUE(os_ipaddr_ip_cstr_set(&v4, "10.0.0.1", OS_IPADDR_FAMILY_IPV4));
  ASSERT_TRUE(os_ipaddr_ip_cstr_set(&v6, "::ffff:10.0.0.1", OS_IPADDR_FAMILY_IPV6));
  ASSERT_TRUE(os_ipaddr_ip_cstr_set(&other, "::1", OS_IPADDR_FAMILY_IPV6));
  ASSERT_TRUE(os_ipaddr_unix_set_cstr(&u, "/tmp/x", false));
  // Both argument orders are tried, since either side may be the one in mapped form.
  EXPECT_TRUE(os_ipaddr_ip_is_equal(&v4, &v6));
  EXPECT_TRUE(os_ipaddr_ip_is_equal(&v6, &v4));
  EXPECT_FALSE(os_ipaddr_ip_is_equal(&v4, &other));
  EXPECT_FALSE(os_ipaddr_ip_is_equal(&other, &v4));
  // Two records without an address are equal, but an empty one never matches 10.0.0.1.
  EXPECT_TRUE(os_ipaddr_ip_is_equal(&none, &none2));
  EXPECT_FALSE(os_ipaddr_ip_is_equal(&none, &v4));
  EXPECT_FALSE(os_ipaddr_ip_is_equal(&u, &v4));
  // The ports now differ, 1 against 0, which only the comparison that includes the port notices.
  v4.port = 1;
  EXPECT_FALSE(os_ipaddr_is_equal(&v4, &v6));
  v6.port = 1;
  EXPECT_TRUE(os_ipaddr_is_equal(&v4, &v6));
  // Link-local addresses differ by scope.
  os_ipv6_t a, b;
  ASSERT_TRUE(os_ipv6_cstr_set(&a, "fe80::1%1"));
  ASSERT_TRUE(os_ipv6_cstr_set(&b, "fe80::1%2"));
  EXPECT_FALSE(os_ipv6_is_equal(&a, &b));
  // The scopes differ again, but on a global address they do not count.
  ASSERT_TRUE(os_ipv6_cstr_set(&a, "2001::1%1"));
  ASSERT_TRUE(os_ipv6_cstr_set(&b, "2001::1%2"));
  EXPECT_TRUE(os_ipv6_is_equal(&a, &b));
}

TEST(AddrRecord, FamiliesAndParts) {
  os_ipaddr_t a{};
  ASSERT_TRUE(os_ipaddr_set(&a, "1.2.3.4", 7, OS_IPADDR_FAMILY_IPV4));
  os_ipv6_t *v6 = os_ipaddr_ipv6(&a);  // turned into the mapped form in place
  ASSERT_NE(v6, nullptr);
  EXPECT_EQ(os_ipaddr_family(&a), OS_IPADDR_FAMILY_IPV6);
  // The mapped form has 0xff in bytes 10 and 11 and the IPv4 address in the last four, so byte 15
  // is the 4 of 1.2.3.4.
  EXPECT_EQ(v6->bytes[10], 0xff);
  EXPECT_EQ(v6->bytes[15], 4);
  // The conversion rewrites the same record, so v6 is not used past this point.
  os_ipv4_t *v4 = os_ipaddr_ipv4(&a);  // and back
  ASSERT_NE(v4, nullptr);
  EXPECT_EQ(os_ipaddr_family(&a), OS_IPADDR_FAMILY_IPV4);
  EXPECT_EQ(v4->bytes[0], 1);
  // The port is outside the address and survives both conversions.
  EXPECT_EQ(os_ipaddr_port(&a), 7);
  os_ipaddr_family_set(&a, OS_IPADDR_FAMILY_IPV6);
  EXPECT_TRUE(os_ipv6_mapped_to_ipv4(&a.addr.ipv6, v4));
  // Setting no family drops the address, and asking such a record for a unix path gives null.
  os_ipaddr_family_set(&a, OS_IPADDR_FAMILY_NONE);
  EXPECT_TRUE(os_ipaddr_is_empty(&a));
  EXPECT_EQ(os_ipaddr_unix(&a), nullptr);

  os_ipaddr_t b{};
  static const uint8_t bytes[4] = {127, 0, 0, 1};
  EXPECT_TRUE(os_ipaddr_bin_set(&b, bytes, 4, OS_IPADDR_FAMILY_IPV4));
  EXPECT_TRUE(os_ipaddr_ip_is_loopback(&b));
  // The length must match the family: four bytes are not an IPv6 address.
  EXPECT_FALSE(os_ipaddr_bin_set(&b, bytes, 4, OS_IPADDR_FAMILY_IPV6));
  // The refused call has not turned the loopback address into the wildcard.
  EXPECT_FALSE(os_ipaddr_ip_is_any(&b));
  os_ipaddr_ip_clear(&b);
  EXPECT_TRUE(os_ipaddr_ip_is_any(&b));  // no address counts as any

  // Copying a record without an address keeps the target's address.
  os_ipaddr_t c{}, src{};
  ASSERT_TRUE(os_ipaddr_set(&c, "9.9.9.9", 1, OS_IPADDR_FAMILY_IPV4));
  // The source has a family and a port but no address.
  src.family = OS_IPADDR_FAMILY_IPV4;
  src.port = 55;
  os_ipaddr_copy(&c, &src);
  EXPECT_EQ(c.port, 55);
  EXPECT_FALSE(os_ipaddr_is_empty(&c));
  EXPECT_EQ(c.addr.ipv4.bytes[0], 9);

  // The mask keeps the first three bytes, 192.168.1 on both sides, so the hosts 5 and 200 share a
  // net.
  EXPECT_EQ(os_ipv4_cstr_is_same_net("192.168.1.5", "255.255.255.0", "192.168.1.200"), 1);
  EXPECT_EQ(os_ipv4_cstr_is_same_net("192.168.1.5", "255.255.255.0", "192.168.2.5"), 0);
  // An unreadable mask gives -1, which keeps a bad argument apart from a plain "different net".
  EXPECT_EQ(os_ipv4_cstr_is_same_net("192.168.1.5", "x", "192.168.2.5"), -1);
}

TEST(AddrUnix, PathsAndLimits) {
  os_unixaddr_t u{};
  // 107 characters and the NUL make 108 bytes, the size of sun_path on Linux; one more character
  // is refused.
  EXPECT_TRUE(os_unixaddr_cstr_set(&u, std::string(107, 'p').c_str(), false));
  EXPECT_FALSE(os_unixaddr_cstr_set(&u, std::string(108, 'q').c_str(), false));
  EXPECT_EQ(u.path[0], 'p');  // unchanged after the refusal
  os_unixaddr_t v{};
  ASSERT_TRUE(os_unixaddr_cstr_set(&v, std::string(107, 'p').c_str(), true));
  EXPECT_TRUE(os_unixaddr_is_equal(&u, &v));  // the abstract flag is not compared
  EXPECT_TRUE(os_unixaddr_is_abstract(&v));
}

TEST(AddrSockaddr, RoundTrips) {
  // The lengths are those of sockaddr_in, 16, and sockaddr_in6, 28. The last column is the scope
  // expected after the way out and back.
  struct {
    const char *text;
    int family;
    uint16_t port;
    int len;
    uint32_t scope_back;
  } rows[] = {
      {"127.0.0.1", OS_IPADDR_FAMILY_IPV4, 80, 16, 0},
      {"fe80::1%4", OS_IPADDR_FAMILY_IPV6, 443, 28, 4},    // link-local keeps its scope
      {"2001:db8::1%4", OS_IPADDR_FAMILY_IPV6, 443, 28, 0},  // a global address comes back with 0
  };
  for (auto &r : rows) {
    os_ipaddr_t a{}, b{};
    ASSERT_TRUE(os_ipaddr_set(&a, r.text, r.port, r.family));
    sockaddr_storage ss;
    // Load writes the record into the socket address and save reads it back; both return the
    // length used.
    ASSERT_EQ(os_sockaddr_load(&ss, &a), r.len) << r.text;
    ASSERT_EQ(os_sockaddr_save(&b, &ss), r.len);
    EXPECT_TRUE(os_ipaddr_ip_is_equal(&a, &b) || r.scope_back == 0) << r.text;
    EXPECT_EQ(b.port, r.port);
    EXPECT_EQ(b.family, r.family);
    if (r.family == OS_IPADDR_FAMILY_IPV6) {
      EXPECT_EQ(b.addr.ipv6.scope_id, r.scope_back) << r.text;
    }
  }
  // Ports travel in network order.
  os_ipaddr_t a{};
  // The two bytes of 0x1234 differ, so a port stored without conversion would be caught on a
  // little-endian machine.
  ASSERT_TRUE(os_ipaddr_set(&a, "10.0.0.1", 0x1234, OS_IPADDR_FAMILY_IPV4));
  sockaddr_storage ss;
  os_sockaddr_load(&ss, &a);
  EXPECT_EQ(reinterpret_cast<sockaddr_in *>(&ss)->sin_port, htons(0x1234));
}

TEST(AddrSockaddr, Unix) {
  os_ipaddr_t a{}, b{};
  sockaddr_storage ss;
  ASSERT_TRUE(os_ipaddr_unix_set_cstr(&a, "/tmp/qx.sock", false));
  // A path in the file system uses the full structure size, unlike an abstract name.
  EXPECT_EQ(os_sockaddr_load(&ss, &a), (int)sizeof(sockaddr_un));
  ASSERT_EQ(os_sockaddr_save(&b, &ss), (int)sizeof(sockaddr_un));
  EXPECT_STREQ(b.addr.unixaddr.path, "/tmp/qx.sock");
  EXPECT_FALSE(b.addr.unixaddr.is_abstract);

  // A sun_path that starts with a zero byte is abstract; the name lacks that byte.
  memset(&ss, 0, sizeof ss);
  auto *un = reinterpret_cast<sockaddr_un *>(&ss);
  // The cleared storage supplies both the leading zero that marks an abstract name and the zero
  // that ends it after 11 bytes.
  un->sun_family = AF_UNIX;
  memcpy(un->sun_path + 1, "qx-abstract", 11);
  // Save is given no length, so the name has to end at the first zero after the leading one.
  ASSERT_EQ(os_sockaddr_save(&b, &ss), (int)sizeof(sockaddr_un));
  EXPECT_TRUE(b.addr.unixaddr.is_abstract);
  EXPECT_STREQ(b.addr.unixaddr.path, "qx-abstract");
  // Loading it again gives the exact length of the name.
  EXPECT_EQ(os_sockaddr_load(&ss, &b), (int)(offsetof(sockaddr_un, sun_path) + 1 + 11));
  // The leading zero is written back in front of the name, although the record's path does not
  // contain it.
  EXPECT_EQ(un->sun_path[0], 0);
  EXPECT_EQ(memcmp(un->sun_path + 1, "qx-abstract", 11), 0);

  // An abstract name of 107 bytes does not fit after the leading zero byte.
  ASSERT_TRUE(os_ipaddr_unix_set_cstr(&a, std::string(107, 'n').c_str(), true));
  FdCapture log;
  // The logged condition needs n < 107, and 107 < 107 fails, so the result is 0 instead of a
  // length.
  EXPECT_EQ(os_sockaddr_load(&ss, &a), 0);
  EXPECT_NE(log.Text().find("n < sizeof(addru->sun_path) - 1"), std::string::npos);
}

}  // namespace
