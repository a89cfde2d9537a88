// Host identity: the selection of MAC addresses, the host id text, the MAC
// text reader, the counter percentage, link targets and the system text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "libpal/hash/md5.h"
#include "libpal/os/posix/os_host.h"
#include "libpal/os/posix/os_host_int.h"

// Checks the host helpers against fixed input where possible, and against each other where the
// answer depends on the machine. Hand-made interface tables go through os_mac_collect, and
// os_mac_pick then chooses from the resulting list, which the caller releases with array_u64_free.
// On the real interfaces, the first pick must agree with the host id, its hexadecimal text and the
// second half of the host key.
TEST(Mac, QualifyingAddressesInReverseInterfaceOrder) {
  const os_mac_if_t ifs[] = {
      {"lo", 1, {0, 0, 0, 0, 0, 0}},
      {"eth0", 2, {0x02, 0x42, 0xac, 0x11, 0x00, 0x02}},
      {"tun0", 3, {0, 0, 0, 0xff, 0xff, 0xff}},  // first three bytes zero: no host address
      {"eth1", 4, {0x00, 0x00, 0x01, 0x00, 0x00, 0x01}},
  };
  array_t *list = os_mac_collect(ifs, 4);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2u);
  const uint64_t *v = array_items<uint64_t>(list);
  EXPECT_EQ(v[0], 0x000001000001ull);  // the last interface comes first
  EXPECT_EQ(v[1], 0x0242ac110002ull);
  // Picks count from 1, and 0 gives the same address as 1.
  EXPECT_EQ(os_mac_pick(list, 0), 0x000001000001ull);
  EXPECT_EQ(os_mac_pick(list, 1), 0x000001000001ull);
  EXPECT_EQ(os_mac_pick(list, 2), 0x0242ac110002ull);
  array_u64_free(list);
  char buf[OS_MAC_STR_SIZE];
  // Leading zeros are dropped, so the first byte 02 gives a single digit and the text has 11
  // digits, not 12.
  EXPECT_STREQ(os_mac_u64_str(0x0242ac110002ull, buf, sizeof buf), "242ac110002");
  EXPECT_STREQ(os_mac_u64_str(0, buf, sizeof buf), "0");
}

TEST(Mac, NoQualifyingInterface) {
  const os_mac_if_t ifs[] = {{"lo", 1, {0, 0, 0, 0, 0, 0}}};
  array_t *list = os_mac_collect(ifs, 1);
  // No match gives an empty list, not a null one; it still has to be freed, and a pick from it is
  // 0.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 0u);
  EXPECT_EQ(os_mac_pick(list, 0), 0u);
  array_u64_free(list);
}

TEST(Mac, SystemListAgreesWithItsPicks) {
  array_t *list = os_mac_get_all();
  ASSERT_NE(list, nullptr);
  uint64_t first = os_mac_pick(list, 0);
  // Runs zero times on a machine without a qualifying interface; the checks below then compare
  // zeros.
  for (uint32_t i = 0; i < list->count; i++) EXPECT_GT(array_items<uint64_t>(list)[i], (uint64_t)OS_MAC_MIN_HOST);
  array_u64_free(list);
  EXPECT_EQ(os_get_hostid(), first);
  EXPECT_LE(os_mac_get_min(), os_mac_get_max());
  char want[OS_MAC_STR_SIZE];
  snprintf(want, sizeof want, "%llx", (unsigned long long)first);
  EXPECT_STREQ(os_mac_get_active_str(), want);
}

// Two MD5 digests joined by a TAB: of the text, and of the host id text.
TEST(Mac, HostKey) {
  char a[33], b[33];
  md5_str_hex("secret", a);
  md5_str_hex(os_mac_get_active_str(), b);
  std::string key = os_host_key("secret");
  EXPECT_EQ(key, std::string(a) + "\t" + b);
  // Two digests of 32 digits and the TAB.
  EXPECT_EQ(key.size(), 65u);
  EXPECT_EQ(std::string(a), "5ebe2294ecd0e0f08eab7690d2a6ee69");
}

TEST(Mac, TextToBytes) {
  uint8_t b[6];
  EXPECT_EQ(os_mac_str_to_bytes("02:42:ac:11:00:02", b), 0);
  const uint8_t want[6] = {0x02, 0x42, 0xac, 0x11, 0x00, 0x02};
  EXPECT_EQ(memcmp(b, want, 6), 0);
  EXPECT_EQ(os_mac_str_to_bytes("02:42:ac", b), -1);
  EXPECT_EQ(os_mac_str_to_bytes(nullptr, b), -1);
}

TEST(Counter, Percent) {
  // (200 - 50) / 200 gives 75 percent. A second value of zero, or one below the first, gives 0
  // instead of a division by zero or a negative share.
  os_counter_t c{50, 200};
  EXPECT_DOUBLE_EQ(os_counter_percent(&c), 75.0);
  os_counter_t zero{10, 0};
  EXPECT_DOUBLE_EQ(os_counter_percent(&zero), 0.0);
  os_counter_t back{300, 100};
  EXPECT_DOUBLE_EQ(os_counter_percent(&back), 0.0);
  EXPECT_EQ(back.prev, 100u);
}

TEST(Links, TargetsAsPaths) {
  char dir[] = "/tmp/qxhostXXXXXX";
  // mkdtemp writes the final name into the array, so it can't be a string literal.
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir;
  ASSERT_EQ(symlink("lib/x", (d + "/y").c_str()), 0);
  ASSERT_EQ(symlink("/etc/hosts", (d + "/abs").c_str()), 0);
  char buf[4096];
  EXPECT_EQ(os_readlink((d + "/y").c_str(), buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "lib/x");
  // Room for 4 bytes holds three characters and the terminator, and the result is the length
  // stored, not the full 5.
  EXPECT_EQ(os_readlink((d + "/y").c_str(), buf, 4), 3);  // cut, always terminated
  EXPECT_STREQ(buf, "lib");
  // A relative target is joined to the directory of the link. Nothing exists at lib/x, so the
  // target itself need not exist.
  EXPECT_EQ(os_readlink_abs((d + "/y").c_str(), buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), d + "/lib/x");
  EXPECT_EQ(os_readlink_abs((d + "/abs").c_str(), buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "/etc/hosts");
  EXPECT_EQ(os_readlink_abs((d + "/none").c_str(), buf, sizeof buf), -1);
  unlink((d + "/y").c_str());
  unlink((d + "/abs").c_str());
  // rmdir removes only an empty directory, so both links go first.
  rmdir(dir);
}

TEST(Info, TrimmedAndCached) {
  const char *a = os_get_info_str();
  ASSERT_NE(a, nullptr);
  std::string s = a;
  ASSERT_FALSE(s.empty());
  EXPECT_NE(s.back(), ' ');
  // Compares pointers, not text: the second call must return the same string.
  EXPECT_EQ(os_get_info_str(), a);
}
