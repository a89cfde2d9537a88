// Network packets: packing and parsing round trips, plain and enciphered,
// the refusals of damaged packets, a bounded mutation loop, the key setting
// and the cut of a long message so that its packet still fits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/log_hook.h"
#include "libbsv/bsv.h"
#include "libpal/hash/crc.h"
#include "libpal/os/posix/pl_init.h"
#include "libpal/tframe/app.h"

namespace {

class BsvNet : public ::testing::Test {
 protected:
  void SetUp() override {
    bsv_net_set_crypt(0);
    bsv_net_reset_key();
    snprintf(g_app.hostname, sizeof g_app.hostname, "testhost");
    g_app.os_id = 5;
    g_app.arch_id = 2;
    g_app.version = 0x1000200;
    g_app.start_time = 1700000000;
  }
  void TearDown() override {
    bsv_net_set_crypt(0);
    bsv_net_reset_key();
    bsv_set_net_proc(nullptr, nullptr);
    bsv_exit();
  }
  std::vector<uint8_t> Packet(const char *msg) {
    uint8_t rec[BSV_LOG_MAX], pkt[BSV_NET_MAX];
    int len = bsv_log_pack(rec, 6, "app", "f.cpp", 3, "fn", msg);
    int n = bsv_net_pack(pkt, 0, rec, len);
    EXPECT_GT(n, 0);
    return std::vector<uint8_t>(pkt, pkt + (n > 0 ? n : 0));
  }
};

TEST_F(BsvNet, PlainPacketLayoutAndRoundTrip) {
  std::vector<uint8_t> p = Packet("hello");
  ASSERT_GE(p.size(), 43u);
  EXPECT_EQ(memcmp(p.data(), "bsv", 3), 0);
  EXPECT_EQ(p[3], 2);
  uint16_t total, type;
  memcpy(&total, &p[4], 2);
  memcpy(&type, &p[6], 2);
  EXPECT_EQ(total, p.size());
  EXPECT_EQ(type, 5);
  EXPECT_EQ(p.back(), hash_crc8(p.data() + 3, p.size() - 4, 0));
  // The packet passes its own check: the length was stored before the CRC.
  ASSERT_EQ(bsv_parse_net_type(p.data(), (int)p.size()), 5);
  bsv_net_t n;
  ASSERT_EQ(bsv_net_unpack(p.data(), (int)p.size(), &n), 0);
  EXPECT_EQ(n.sid, pl_host_id());
  EXPECT_EQ(n.bid, 0u);
  EXPECT_EQ(n.stime, 1700000000u);
  EXPECT_EQ(n.ver_id, 0x1000200u);
  EXPECT_EQ(n.os_id, 5);
  EXPECT_EQ(n.arch_id, 2);
  EXPECT_EQ(n.type_id, 1);
  EXPECT_STREQ(n.hostname, "testhost");
  EXPECT_EQ(n.data, p.data() + 42 + 9);
  EXPECT_EQ(n.data_len, (int)p.size() - 42 - 9 - 1);
  bsv_log_t lg;
  ASSERT_EQ(bsv_log_unpack(n.data, (size_t)n.data_len, nullptr, &lg), 0);
  EXPECT_STREQ(lg.msg, "hello");
}

TEST_F(BsvNet, EncipheredPacketDiffersFromOffsetFourAndParsesBack) {
  std::vector<uint8_t> plain = Packet("same text");
  bsv_net_set_crypt(1);
  std::vector<uint8_t> enc = Packet("same text");
  ASSERT_EQ(enc.size(), plain.size());
  EXPECT_EQ(enc[3], 6);
  EXPECT_EQ(memcmp(enc.data(), "bsv", 3), 0);
  // The record's time may differ between the two packets, so compare the
  // deciphered form; the enciphered bytes from offset 4 differ from it.
  std::vector<uint8_t> dec = enc;
  ASSERT_EQ(bsv_parse_net_type(dec.data(), (int)dec.size()), 5);
  EXPECT_NE(memcmp(enc.data() + 4, dec.data() + 4, 40), 0);
  EXPECT_EQ(memcmp(dec.data() + 4, plain.data() + 4, 38), 0);
  bsv_net_t n;
  ASSERT_EQ(bsv_net_unpack(dec.data(), (int)dec.size(), &n), 0);
  bsv_log_t lg;
  ASSERT_EQ(bsv_log_unpack(n.data, (size_t)n.data_len, nullptr, &lg), 0);
  EXPECT_STREQ(lg.msg, "same text");

  // Another key gives other bytes; a wrong key fails the check.
  ASSERT_EQ(bsv_net_set_key_hex("00112233445566778899aabbccddeeff"), 0);
  std::vector<uint8_t> other = Packet("same text");
  EXPECT_NE(memcmp(other.data() + 4, enc.data() + 4, 4), 0);
  std::vector<uint8_t> wrong = other;
  bsv_net_reset_key();
  LogHook log;
  EXPECT_EQ(bsv_parse_net_type(wrong.data(), (int)wrong.size()), -1);
  EXPECT_EQ(bsv_net_set_key_hex("0011"), -1);
  EXPECT_EQ(bsv_net_set_key_hex("zz112233445566778899aabbccddeeff"), -1);
  EXPECT_EQ(bsv_net_set_key("short", 5), -1);
}

TEST_F(BsvNet, DamagedPacketsFailWithTheirMessages) {
  std::vector<uint8_t> good = Packet("x");
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    const char *text;
  };
  std::vector<uint8_t> bsw = good, ver = good, crc = good, len = good, cut(good.begin(), good.begin() + 15);
  bsw[2] = 'w';
  ver[3] = 0x12;
  crc.back() ^= 0x5a;
  len[4] ^= 1;
  len.back() = hash_crc8(len.data() + 3, len.size() - 4, 0);
  char lentext[80];
  snprintf(lentext, sizeof lentext, "len=%d dlen=%d endian=0 error: len!=dlen\n", (int)len.size(),
           (int)(good.size() ^ 1));
  std::vector<Case> cases = {
      {"15 bytes", cut, "len=15 error: len<16 \n"},
      {"magic bsw", bsw, "magic 0x62-0x73-0x77 error\n"},
      {"flags 0x12", ver, "ver=1 not supportd\n"},
      {"wrong crc", crc, "crc check failed\n"},
      {"wrong length", len, lentext},
  };
  for (Case &c : cases) {
    LogHook log;
    EXPECT_EQ(bsv_parse_net_type(c.bytes.data(), (int)c.bytes.size()), -1) << c.what;
    ASSERT_EQ(log.calls().size(), 1u) << c.what;
    EXPECT_EQ(log.calls()[0].text, c.text) << c.what;
    EXPECT_EQ(log.calls()[0].tag, "bsv");
    EXPECT_EQ(log.calls()[0].level, LOG_LV_DBG);
  }
  // Unpacking bounds the header and the host name by the length.
  bsv_net_t n;
  for (size_t k = 0; k < 44; k++) EXPECT_EQ(bsv_net_unpack(good.data(), (int)k, &n), -1) << k;
  std::vector<uint8_t> nonul(good.begin(), good.begin() + 42);
  nonul.insert(nonul.end(), {'a', 'b', 'c', 0x11});
  nonul[3] = 2;
  EXPECT_EQ(bsv_net_unpack(nonul.data(), (int)nonul.size(), &n), -1);
}

TEST_F(BsvNet, RandomMutationsNeverReadPastThePacket) {
  LogHook log;
  std::mt19937 rng(12345);
  std::vector<uint8_t> base = Packet("mutation base message");
  bsv_net_set_crypt(1);
  std::vector<uint8_t> enc = Packet("mutation base message");
  int unpacked = 0;
  for (int i = 0; i < 4000; i++) {
    const std::vector<uint8_t> &src = (i & 1) ? enc : base;
    size_t n = rng() % (src.size() + 1);
    std::vector<uint8_t> p(src.begin(), src.begin() + (long)n);
    int flips = (int)(rng() % 4);
    for (int f = 0; f < flips && !p.empty(); f++) p[rng() % p.size()] ^= (uint8_t)(1 + rng() % 255);
    if (rng() % 8 == 0 && p.size() > 4) p[4] = (uint8_t)p.size();  // a plausible length
    // Exact-size heap copies, so that a read past the end is caught. The
    // checks and every reader run on each, whatever the checks said.
    std::unique_ptr<uint8_t[]> a(new uint8_t[p.size()]), b(new uint8_t[p.size()]);
    if (!p.empty()) {
      memcpy(a.get(), p.data(), p.size());
      memcpy(b.get(), p.data(), p.size());
    }
    int t = bsv_parse_net_type(a.get(), (int)p.size());
    if (p.size() < 16) {
      EXPECT_EQ(t, -1);
    }
    bsv_net_t net;
    if (bsv_net_unpack(b.get(), (int)p.size(), &net) == 0) {
      unpacked++;
      EXPECT_LE(net.data + net.data_len, b.get() + p.size());
      bsv_log_t lg;
      if (bsv_log_unpack(net.data, (size_t)net.data_len, nullptr, &lg) == 0) {
        EXPECT_LE((const uint8_t *)lg.msg + strlen(lg.msg), b.get() + p.size());
      }
    }
    if (i % 500 == 0) g_log_calls.clear();
  }
  EXPECT_GT(unpacked, 100);  // the loop reaches the readers, not only the checks
}

TEST_F(BsvNet, LongMessageIsCutSoItsPacketFits) {
  std::vector<std::vector<uint8_t>> got;
  bsv_set_net_proc(
      [](int, const void *pkt, int len, void *ctx) {
        auto *v = static_cast<std::vector<std::vector<uint8_t>> *>(ctx);
        const auto *p = static_cast<const uint8_t *>(pkt);
        v->emplace_back(p, p + len);
        return 0;
      },
      &got);
  std::string big(3000, 'm');
  bsv_write_log(LOG_LV_INFO | LOG_FLAG_BSV_ONLY, "app", "f.cpp", 1, "fn", big.c_str());
  bsv_write_log(LOG_LV_INFO, "app", "f.cpp", 2, "fn", "no binary flag: no packet");
  bsv_write_log(LOG_LV_INFO | LOG_FLAG_BSV, "net", "f.cpp", 3, "fn", "own tag: no packet");
  ASSERT_EQ(got.size(), 1u);
  std::vector<uint8_t> &p = got[0];
  EXPECT_EQ(p.size(), (size_t)BSV_NET_MAX);
  ASSERT_EQ(bsv_parse_net_type(p.data(), (int)p.size()), 5);
  bsv_net_t n;
  ASSERT_EQ(bsv_net_unpack(p.data(), (int)p.size(), &n), 0);
  bsv_log_t lg;
  ASSERT_EQ(bsv_log_unpack(n.data, (size_t)n.data_len, nullptr, &lg), 0);
  EXPECT_STREQ(lg.func, "fn");
  EXPECT_GT(strlen(lg.msg), 1300u);
  EXPECT_EQ(std::string(lg.msg), big.substr(0, strlen(lg.msg)));
  // A record that cannot fit is refused by the packer itself.
  uint8_t rec[BSV_LOG_MAX], pkt[BSV_NET_MAX];
  int len = bsv_log_pack(rec, 6, "a", "b", 1, "c", big.c_str());
  EXPECT_EQ(bsv_net_pack(pkt, 0, rec, len), -1);
  uint8_t raw[BSV_NET_MAX] = {'b', 's', 'v', 2};
  EXPECT_EQ(bsv_net_finish(raw, 1472), -1);
  EXPECT_EQ(bsv_net_finish(raw, 1471), 1472);
}

}  // namespace
