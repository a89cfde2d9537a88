// pcap files of binary records, read back by the system's capture reader
// (tcpdump -r): packet counts, lengths and times, appending, the size cap,
// the swapped byte order, and the logger's "*.pcap" log file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/log_hook.h"
#include "libbsv/bsv.h"
#include "libbsvf/bsvf.h"
#include "liblog/log2.h"
#include "liblog/log_bsv.h"
#include "liblog/log_pcap.h"

namespace {

// Builds log records in memory, sends them through the packet-file writer and compares what lands
// on disk with what went in. A test runs the file through tcpdump, getting a Dump with one Seen
// for each packet, or reads the raw bytes and checks header fields and sizes. The first 12 bytes
// of a record hold its time and go into the 16-byte packet header, so a record of n bytes takes 16
// + n - 12 bytes after the 24-byte file header. Tests that write directly flush or close the
// writer before they read the file.
struct Seen {
  std::string time;  // "sec.usec" as the reader prints it
  size_t bytes;
};

// status stays -1 when the reader could not be started; otherwise it is the wait status from
// pclose, 0 for a normal exit without error. text keeps the whole output, so a failed check can
// print it.
struct Dump {
  int status = -1;
  std::string head, text;
  std::vector<Seen> packets;
};

// Runs tcpdump -r on the file and collects each packet's time and length
// (counted from its hex lines).
Dump ReadBack(const std::string &path) {
  Dump d;
  std::string cmd = "tcpdump -r '" + path + "' -nn -tt 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return d;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    d.text += s;
    if (s.rfind("reading from file", 0) == 0) {
      d.head = s;
    } else if (s.rfind("\t0x", 0) == 0) {
      size_t at = s.find(":  ");
      // A hex line ahead of the first packet line has no entry to add to, and back() on an empty
      // vector is undefined.
      if (at == std::string::npos || d.packets.empty()) continue;
      // A full hex line shows 16 bytes as eight groups of four digits with seven spaces between: 8
      // * 4 + 7 = 39 characters. Stopping there keeps out the text column, whose digits would be
      // counted too. A last line of 5 bytes has 10 digits and adds 5.
      std::string hex = s.substr(at + 3, 39);
      size_t digits = 0;
      for (char c : hex) digits += isxdigit((unsigned char)c) != 0;
      d.packets.back().bytes += digits / 2;
    } else if (!s.empty() && isdigit((unsigned char)s[0])) {
      d.packets.push_back({s.substr(0, s.find(' ')), 0});
    }
  }
  d.status = pclose(p);
  return d;
}

std::vector<uint8_t> FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class Bsvf : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(system("command -v tcpdump >/dev/null"), 0) << "tcpdump is needed (scripts/install-deps)";
    char tmpl[] = "/tmp/bsvf_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp; dir_ may then be empty, and
    // the command removes nothing.
    std::string rm = "rm -rf '" + dir_ + "'";
    (void)system(rm.c_str());
    bsv_exit();
  }
  // A log record with the given time and message.
  static std::vector<uint8_t> Record(uint64_t sec, uint32_t usec, const std::string &msg) {
    // bsv_log_pack fills a buffer of the maximum size and returns the length used. The time is
    // then overwritten, 8 bytes at offset 0 and 4 at offset 8, to make it predictable, and the
    // vector is cut to the packed length.
    std::vector<uint8_t> r(BSV_LOG_MAX);
    int n = bsv_log_pack(r.data(), 6, "app", "f.cpp", 1, "fn", msg.c_str());
    memcpy(r.data(), &sec, 8);
    memcpy(r.data() + 8, &usec, 4);
    r.resize((size_t)n);
    return r;
  }
  std::string dir_;
};

TEST_F(Bsvf, RecordsReadBackAsOnePacketEach) {
  std::string path = dir_ + "/a.pcap";
  bsvf_t *w = bsvf_pcap_create(path.c_str(), BSV_TYPE_LOG);
  ASSERT_NE(w, nullptr);
  std::vector<size_t> lens;
  for (int i = 0; i < 5; i++) {
    // Messages of 10, 17, 24, 31 and 38 characters give the packets different lengths, and seconds
    // and microseconds both move with i, so a lost or reordered packet shows up.
    std::vector<uint8_t> r = Record(1700000000 + (uint64_t)i, 250000u + (uint32_t)i, std::string(10 + 7 * i, 'x'));
    bsvf_pcap_write(w, r.data(), (int)r.size());
    lens.push_back(r.size() - 12);
  }
  bsvf_pcap_flush(w);
  Dump d = ReadBack(path);
  EXPECT_EQ(d.status, 0) << d.text;
  EXPECT_NE(d.head.find("link-type 147"), std::string::npos) << d.head;
  EXPECT_NE(d.head.find("snapshot length 65536"), std::string::npos) << d.head;
  ASSERT_EQ(d.packets.size(), 5u) << d.text;
  for (size_t i = 0; i < 5; i++) {
    EXPECT_EQ(d.packets[i].bytes, lens[i]) << i;
    EXPECT_EQ(d.packets[i].time, std::to_string(1700000000 + i) + ".25000" + std::to_string(i));
  }
  std::vector<uint8_t> f = FileBytes(path);
  uint32_t magic, link;
  uint16_t major, minor;
  memcpy(&magic, f.data(), 4);
  memcpy(&major, f.data() + 4, 2);
  memcpy(&minor, f.data() + 6, 2);
  memcpy(&link, f.data() + 20, 4);
  EXPECT_EQ(magic, 0xa1b2c3d4u);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 4);
  EXPECT_EQ(link, 147u);

  // Short records: nothing for 0 (an empty packet record would end the
  // file for readers), the assertion for 1..12.
  LogHook log;
  EXPECT_EQ(bsvf_pcap_write(w, "short", 5), -1);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsvf", "expr[len > 12]: assert failed\n"));
  EXPECT_EQ(bsvf_pcap_write(w, nullptr, 0), 0);
  std::vector<uint8_t> r = Record(1800000000, 0, "after the empty one");
  bsvf_pcap_write(w, r.data(), (int)r.size());
  bsvf_pcap_close(w);
  d = ReadBack(path);
  EXPECT_EQ(d.status, 0) << d.text;
  // Five earlier packets plus the one just written: the two short calls added nothing, and the
  // record after them still starts on a packet boundary.
  ASSERT_EQ(d.packets.size(), 6u) << d.text;
  EXPECT_EQ(d.packets[5].time, "1800000000.000000");
  EXPECT_EQ(bsvf_type_2_dlt(15), 161);
  EXPECT_EQ(bsvf_type_2_dlt(16), -1);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsvf", "type=16 error\n"));
}

TEST_F(Bsvf, AppendingAddsNoSecondHeader) {
  std::string path = dir_ + "/b.pcap";
  std::vector<uint8_t> r = Record(1700000000, 1, "one");
  for (int round = 0; round < 3; round++) {
    bsvf_t *w = bsvf_pcap_append(path.c_str(), BSV_TYPE_LOG);
    ASSERT_NE(w, nullptr);
    bsvf_pcap_write(w, r.data(), (int)r.size());
    bsvf_pcap_close(w);
  }
  // One 24-byte header for three rounds. A header per open would add 48 bytes and put header bytes
  // where a reader expects a packet.
  EXPECT_EQ(FileBytes(path).size(), 24 + 3 * (16 + r.size() - 12));
  Dump d = ReadBack(path);
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.packets.size(), 3u) << d.text;
  // Creating empties it again.
  bsvf_t *w = bsvf_pcap_create(path.c_str(), BSV_TYPE_LOG);
  bsvf_pcap_close(w);
  EXPECT_EQ(FileBytes(path).size(), 24u);
  LogHook log;
  EXPECT_EQ(bsvf_pcap_create((dir_ + "/no/such/dir.pcap").c_str(), BSV_TYPE_LOG), nullptr);
  EXPECT_TRUE(log.Has(LOG_LV_DBG, "bsvf", "pcap_dump_open failed.\n"));
  EXPECT_EQ(bsvf_pcap_create(path.c_str(), 4), nullptr);
  EXPECT_TRUE(log.Has(LOG_LV_DBG, "bsvf", "bsv_value_init_form_type failed.\n"));
}

TEST_F(Bsvf, CappedFileKeepsTheNewerHalfAndStaysReadable) {
  std::string path = dir_ + "/c.pcap";
  bsvf_t *w = bsvf_pcap_create(path.c_str(), BSV_TYPE_LOG);
  ASSERT_NE(w, nullptr);
  std::vector<size_t> sizes;  // file size after each record, before the cap
  size_t size = 24;
  int written = 0;
  bool capped = false;
  for (int i = 0; i < 60 && !capped; i++) {
    // 100 + i stays at three digits for i up to 59, so the messages, and with them the records,
    // have equal length.
    std::vector<uint8_t> r = Record(1700000000 + (uint64_t)i, 0, "record " + std::to_string(100 + i) + std::string(100, '.'));
    bsvf_pcap_write(w, r.data(), (int)r.size());
    bsvf_pcap_flush(w);
    size += 16 + r.size() - 12;
    written++;
    sizes.push_back(size);
    ASSERT_EQ(bsvf_pcap_set_fsize(w, 4096), 0);
    // size counts the bytes as if nothing were ever cut, so a smaller file means the cap has
    // acted, and the loop ends.
    capped = FileBytes(path).size() < size;
  }
  ASSERT_TRUE(capped);
  // Records are all the same length here: the first kept one starts at the
  // first boundary at or beyond 2048.
  size_t rec = sizes[1] - sizes[0];
  // Rounds (2048 - 24) / rec up. With rec 150, say, (2024 + 149) / 150 = 14 records go: 13 would
  // end at 24 + 1950 = 1974, short of 2048, while 14 end at 2124.
  size_t first = (2048 - 24 + rec - 1) / rec;  // records dropped
  std::vector<uint8_t> f = FileBytes(path);
  EXPECT_EQ(f.size(), 24 + (written - first) * rec);
  Dump d = ReadBack(path);
  EXPECT_EQ(d.status, 0) << d.text;
  EXPECT_EQ(d.text.find("truncated"), std::string::npos) << d.text;
  ASSERT_EQ(d.packets.size(), written - first);
  EXPECT_EQ(d.packets[0].time, std::to_string(1700000000 + first) + ".000000");
  // Later records go after the kept ones.
  std::vector<uint8_t> r = Record(1800000000, 0, "after the cap");
  bsvf_pcap_write(w, r.data(), (int)r.size());
  bsvf_pcap_flush(w);
  d = ReadBack(path);
  ASSERT_EQ(d.packets.size(), written - first + 1);
  EXPECT_EQ(d.packets.back().time, "1800000000.000000");
  bsvf_pcap_close(w);

  // A damaged file is left as it is.
  std::vector<uint8_t> bad = FileBytes(path);
  uint32_t huge = 100000;
  // Offset 8 of the first packet header is the captured length. 100000 is above the snapshot
  // length of 65536, so a walk from packet to packet has to stop there.
  memcpy(bad.data() + 24 + 8, &huge, 4);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bad.data()), (std::streamsize)bad.size());
  }
  w = bsvf_pcap_append(path.c_str(), BSV_TYPE_LOG);
  LogHook log;
  EXPECT_EQ(bsvf_pcap_set_fsize(w, 1024), -1);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsvf", "file error offset="));
  bsvf_pcap_close(w);
  EXPECT_EQ(FileBytes(path), bad);
}

TEST_F(Bsvf, SwappedFileHasSwappedHeaders) {
  std::string path = dir_ + "/d.pcap";
  bsvf_t *w = bsvf_pcap_create(path.c_str(), BSV_TYPE_LOG_SWAP);
  ASSERT_NE(w, nullptr);
  std::vector<uint8_t> r = Record(0, 0, "swapped");
  uint64_t sec = __builtin_bswap64(1700000000ull);
  uint32_t usec = __builtin_bswap32(42);
  memcpy(r.data(), &sec, 8);
  memcpy(r.data() + 8, &usec, 4);
  bsvf_pcap_write(w, r.data(), (int)r.size());
  bsvf_pcap_close(w);
  std::vector<uint8_t> f = FileBytes(path);
  uint32_t magic, caplen;
  memcpy(&magic, f.data(), 4);
  memcpy(&caplen, f.data() + 24 + 8, 4);
  EXPECT_EQ(magic, 0xd4c3b2a1u);
  // The length is stored reversed like the magic; swapping it back must give the record size less
  // the 12 time bytes.
  EXPECT_EQ(__builtin_bswap32(caplen), r.size() - 12);
  Dump d = ReadBack(path);
  EXPECT_EQ(d.status, 0) << d.text;
  EXPECT_NE(d.head.find("link-type 148"), std::string::npos);
  ASSERT_EQ(d.packets.size(), 1u);
  EXPECT_EQ(d.packets[0].time, "1700000000.000042");
  EXPECT_EQ(d.packets[0].bytes, r.size() - 12);
}

TEST_F(Bsvf, LoggerPcapFileGetsOnePacketPerMessage) {
  bsv_log_attach();
  bsvf_log_attach();
  log2_t *l = log2_new();
  ASSERT_NE(l, nullptr);
  int off = 0, on = 1;
  log2_ioctl(l, LOG_CTL_SHELL_ON, &off, sizeof off);
  std::string path = dir_ + "/log.pcap";
  ASSERT_EQ(log2_ioctl(l, LOG_CTL_FILE, path.c_str(), 0), 0);
  log2_ioctl(l, LOG_CTL_FILE_ON, &on, sizeof on);
  log2_printf(l, LOG_LV_INFO, "app", "f.cpp", 1, "fn", "first %d", 1);
  log2_printf(l, LOG_LV_WARN, "app", "f.cpp", 2, "fn", "second");
  log2_printf(l, LOG_LV_INFO, "net", "f.cpp", 3, "fn", "own tag: not recorded");
  log2_printf(l, LOG_LV_INFO | LOG_FLAG_BSV_ONLY, "app", "f.cpp", 4, "fn", "binary only");
  // The logger is still open and nothing flushes it here, so the records must already be in the
  // file when log2_printf returns.
  Dump d = ReadBack(path);
  EXPECT_EQ(d.status, 0) << d.text;
  EXPECT_NE(d.head.find("link-type 147"), std::string::npos);
  // Messages one, two and four: the one tagged "net" is left out, while the binary-only flag does
  // not keep the fourth out of this file.
  ASSERT_EQ(d.packets.size(), 3u) << d.text;
  // "first 1" and "second" differ by one byte; the rest of the records match.
  EXPECT_EQ(d.packets[0].bytes, d.packets[1].bytes + 1);
  log2_exit(l);
  // The writer is gone with the logger; no record reaches it.
  bsv_write_log(6, "app", "f", 1, "fn", "after exit");
  EXPECT_EQ(ReadBack(path).packets.size(), 3u);
  // These settings live outside the logger object, which log2_exit has already ended, so they are
  // cleared separately.
  log_pcap_set_ops(nullptr);
  log2_set_bsv_ops(nullptr);
}

}  // namespace
