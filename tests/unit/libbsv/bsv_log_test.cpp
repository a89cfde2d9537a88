// Log records: packing and reading back, the cut of long strings, and the
// logger's hook with its tag skips, readers, filters and formatted lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/log_hook.h"
#include "libbsv/bsv.h"
#include "liblog/log_bsv.h"
#include "libpal/basic/verror.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/memory/rbuf.h"
#include "libpal/os/posix/os_thread.h"

namespace {

TEST(BsvLog, PackAndUnpackRoundTrip) {
  uint8_t rec[BSV_LOG_MAX];
  int len = bsv_log_pack(rec, 0x406, "app", "src/x.cpp", 42, "fn", "hello\n");
  ASSERT_GT(len, BSV_LOG_HDR);
  bsv_log_t lg;
  ASSERT_EQ(bsv_log_unpack(rec, (size_t)len, nullptr, &lg), 0);
  EXPECT_EQ(lg.level, 6);
  EXPECT_EQ(lg.pid, (uint32_t)os_get_pid());
  EXPECT_EQ(lg.tid, (uint32_t)os_get_tid());
  EXPECT_LT(lg.usec, 1000000u);
  EXPECT_GT(lg.sec, 1600000000u);
  EXPECT_STREQ(lg.tag, "app");
  EXPECT_STREQ(lg.file, "src/x.cpp");
  EXPECT_STREQ(lg.line, "42");
  EXPECT_STREQ(lg.func, "fn");
  EXPECT_STREQ(lg.msg, "hello\n");
  EXPECT_EQ(len, BSV_LOG_HDR + (int)(strlen(lg.tid_name) + 1) + 4 + 10 + 3 + 3 + 7);
  // Null texts are recorded empty.
  len = bsv_log_pack(rec, 3, nullptr, nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(bsv_log_unpack(rec, (size_t)len, nullptr, &lg), 0);
  EXPECT_STREQ(lg.tag, "");
  EXPECT_STREQ(lg.msg, "");

  len = bsv_log3_pack(rec, 4, "t", "f", 1, "g", "m");
  ASSERT_EQ(bsv_log3_unpack(rec, (size_t)len, nullptr, &lg), 0);
  EXPECT_EQ(lg.cpu_num, 1);
  EXPECT_EQ(lg.irql, 2);
  EXPECT_EQ(lg.level, 4);
  EXPECT_EQ(rec[23], 4);
  EXPECT_STREQ(lg.tag, "t");
  EXPECT_STREQ(lg.msg, "m");
}

TEST(BsvLog, LongStringsAreCutAndEveryStringKeepsItsNul) {
  std::string big(5000, 'a');
  uint8_t rec[BSV_LOG_MAX];
  int len = bsv_log_pack(rec, 6, "tag", "file", 7, "func", big.c_str());
  EXPECT_EQ(len, BSV_LOG_MAX);
  EXPECT_EQ(rec[len - 1], 0);
  bsv_log_t lg;
  ASSERT_EQ(bsv_log_unpack(rec, (size_t)len, nullptr, &lg), 0);
  EXPECT_STREQ(lg.func, "func");
  EXPECT_EQ(lg.msg + strlen(lg.msg), reinterpret_cast<const char *>(rec) + BSV_LOG_MAX - 1);
  // A long tag leaves room for the later strings, empty.
  len = bsv_log_pack(rec, 6, big.c_str(), "file", 7, "func", "m");
  ASSERT_EQ(bsv_log_unpack(rec, (size_t)len, nullptr, &lg), 0);
  EXPECT_STREQ(lg.msg, "");
  EXPECT_EQ(strlen(lg.tag), (size_t)BSV_LOG_STR_MAX - 6);
  // Cut again to a smaller budget: header kept, message shorter.
  len = bsv_log_pack(rec, 6, "tag", "file", 7, "func", big.c_str());
  uint8_t cut[BSV_LOG_MAX];
  int clen = bsv_log_repack(rec, len, cut, 1000);
  EXPECT_EQ(clen, BSV_LOG_HDR + 1000);
  EXPECT_EQ(memcmp(rec, cut, BSV_LOG_HDR), 0);
  bsv_log_t c;
  ASSERT_EQ(bsv_log_unpack(cut, (size_t)clen, nullptr, &c), 0);
  EXPECT_STREQ(c.tag, "tag");
  EXPECT_EQ(std::string(c.msg), big.substr(0, strlen(c.msg)));
}

TEST(BsvLog, UnpackRefusesShortAndUnterminatedRecords) {
  uint8_t rec[BSV_LOG_MAX];
  int len = bsv_log_pack(rec, 6, "tag", "file", 7, "func", "msg");
  bsv_log_t lg;
  for (int n = 0; n < len; n++) EXPECT_EQ(bsv_log_unpack(rec, (size_t)n, nullptr, &lg), -1) << n;
  rec[len - 1] = 'x';
  EXPECT_EQ(bsv_log_unpack(rec, (size_t)len, nullptr, &lg), -1);
}

// Opens a log reader; the fixture closes every reader and type at the end.
class BsvReaders : public ::testing::Test {
 protected:
  void TearDown() override { bsv_exit(); }
};

TEST_F(BsvReaders, HookSkipsItsOwnTagsAndFeedsReaders) {
  LogHook log;
  bsv_log_h *h = bsv_open_log();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(bsv_check(h->r), 0);
  EXPECT_EQ(bsv_write_log(7, "net", "f", 1, "fn", "no"), 0);
  EXPECT_EQ(bsv_write_log(7, "bsv", "f", 1, "fn", "no"), 0);
  bsv_write_log(6, "app", "d:\\work\\qxs\\src\\a.cpp", 10, "fn", "first");
  bsv_write_log(6, "app", "src/b.cpp", 11, "fn", "second");
  const uint8_t *rec = nullptr;
  bsv_log_t lg;
  int len = bsv_read_raw_log(h, &rec);
  ASSERT_GT(len, 0);
  ASSERT_EQ(bsv_log_unpack(rec, (size_t)len, nullptr, &lg), 0);
  EXPECT_STREQ(lg.msg, "first");
  EXPECT_STREQ(lg.file, "src\\a.cpp");
  len = bsv_read_raw_log(h, &rec);
  ASSERT_EQ(bsv_log_unpack(rec, (size_t)len, nullptr, &lg), 0);
  EXPECT_STREQ(lg.msg, "second");
  EXPECT_STREQ(lg.file, "src/b.cpp");
  EXPECT_EQ(bsv_read_raw_log(h, &rec), 0);

  bsv_disable(h->r);
  bsv_write_log(6, "app", "f", 1, "fn", "while disabled");
  bsv_enable(h->r);
  EXPECT_EQ(bsv_read_raw_log(h, &rec), 0);
  char *stat = bsv_log_stat(h);
  ASSERT_NE(stat, nullptr);
  EXPECT_NE(std::string(stat).find("write_count=2\n"), std::string::npos) << stat;
  EXPECT_EQ(std::string(stat).rfind("write_byte=", 0), 0u);
  os_free(stat);
  bsv_close_log(h);
}

TEST_F(BsvReaders, OpenNamesSizesAndSlots) {
  LogHook log;
  char err[BSV_ERR_SIZE];
  EXPECT_EQ(bsv_open("log", err), nullptr);  // not registered yet
  EXPECT_STREQ(err, "name does not exist");
  bsv_reg_log();
  EXPECT_EQ(bsv_open("nosuch?bsv_rbuf_size=4k", err), nullptr);
  EXPECT_STREQ(err, "name does not exist");
  bsv_t *r = bsv_open("log?bsv_rbuf_size=4k", err);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rb->all_size, 4096u);
  EXPECT_EQ(r->rb->BlockSize, (uint32_t)BSV_NET_MAX + 2);
  bsv_t *d = bsv_open("log", err);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->rb->all_size, 0x100000u);
  bsv_t *z = bsv_open("log?bsv_rbuf_size=0", err);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->rb->all_size, 0x100000u);
  // Eight slots: the ninth reader is refused with a reason.
  bsv_t *more[5];
  for (auto &m : more) ASSERT_NE(m = bsv_open("log?bsv_rbuf_size=4k", err), nullptr);
  EXPECT_EQ(bsv_open("log", err), nullptr);
  EXPECT_STREQ(err, "no free reader slot");
  bsv_close(more[0]);
  bsv_t *again = bsv_open("log?bsv_rbuf_size=4k", err);
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(bsv_check(again), 0);
  // A small ring keeps the newest records, dropping the oldest.
  for (int i = 0; i < 5; i++) bsv_write_log(6, "app", "f", i, "fn", "x");
  EXPECT_TRUE(rbuf_has_drop(r->rb));
  EXPECT_EQ(rbuf_get_drop_count(r->rb) + r->rb->count, 5u);
}

TEST_F(BsvReaders, FilterDropsLevelSevenOnly) {
  LogHook log;
  bsv_log_h *h = bsv_open_log();
  ASSERT_NE(h, nullptr);
  ASSERT_GE(bsv_set_filter(h->r, "level != 7"), 0);  // rules name what passes
  bsv_write_log(7, "app", "f", 1, "fn", "debug");
  bsv_write_log(6, "app", "f", 2, "fn", "info");
  bsv_write_log(3, "app", "f", 3, "fn", "error");
  bsv_write_log(7, "app", "f", 4, "fn", "debug again");
  std::string got;
  const uint8_t *rec;
  int len;
  while ((len = bsv_read_raw_log(h, &rec)) > 0) {
    bsv_log_t lg;
    ASSERT_EQ(bsv_log_unpack(rec, (size_t)len, nullptr, &lg), 0);
    got += std::string(lg.msg) + ";";
  }
  EXPECT_EQ(got, "info;error;");
  // A filter on a text field.
  ASSERT_GE(bsv_set_filter(h->r, "msg !find secret"), 0);
  bsv_write_log(6, "app", "f", 5, "fn", "a secret line");
  bsv_write_log(6, "app", "f", 6, "fn", "plain line");
  len = bsv_read_raw_log(h, &rec);
  bsv_log_t lg;
  ASSERT_EQ(bsv_log_unpack(rec, (size_t)len, nullptr, &lg), 0);
  EXPECT_STREQ(lg.msg, "plain line");
  EXPECT_LT(bsv_set_filter(h->r, "nosuchfield == 1"), 0);  // not a field of the record
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsv", "filter: "));
  bsv_close_log(h);
}

TEST_F(BsvReaders, ReadLogFormatsTheLineWithMilliseconds) {
  LogHook log;
  bsv_log_h *h = bsv_open_log();
  ASSERT_NE(h, nullptr);
  uint8_t rec[BSV_LOG_MAX];
  int len = bsv_log_pack(rec, 4, "app", "f.cpp", 9, "run", "careful\n");
  uint64_t sec = 1700000000;  // 2023-11-14 22:13:20 UTC
  uint32_t usec = 123456;
  memcpy(rec, &sec, 8);
  memcpy(rec + 8, &usec, 4);
  bsv_write_id(BSV_TYPE_LOG, rec, len);
  setenv("TZ", "UTC", 1);
  tzset();
  char text[1024];
  int level = 0;
  int n = bsv_read_log(h, &level, text, sizeof text);
  bsv_log_t lg;
  bsv_log_unpack(rec, (size_t)len, nullptr, &lg);
  std::string want = "2023-11-14 22:13:20.123 WARN  " + std::to_string(os_get_pid()) + " --- [" + lg.tid_name +
                     "] app run(): careful\n";
  EXPECT_EQ(std::string(text), want);
  EXPECT_EQ(n, (int)want.size());
  EXPECT_EQ(level, 4);
  EXPECT_EQ(bsv_read_log(h, &level, text, sizeof text), 0);
  EXPECT_EQ(bsv_read_log(nullptr, &level, text, sizeof text), -1);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsv", "expr[h != NULL]: assert failed\n"));
  EXPECT_EQ(bsv_read_log(h, nullptr, text, sizeof text), -1);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsv", "expr[log_level != NULL]: assert failed\n"));
  bsv_close_log(h);
}

}  // namespace

namespace {

// Reads the messages queued for h, joined with ";".
std::string Messages(bsv_log_h *h) {
  std::string got;
  const uint8_t *rec;
  int len;
  while ((len = bsv_read_raw_log(h, &rec)) > 0) {
    bsv_log_t lg;
    if (bsv_log_unpack(rec, (size_t)len, nullptr, &lg) == 0) got += std::string(lg.msg) + ";";
  }
  return got;
}

TEST_F(BsvReaders, LoggerRecordsEveryMessageThatPassesItsLevel) {
  bsv_log_attach();
  log2_t *l = log2_new();
  ASSERT_NE(l, nullptr);
  int off = 0;
  log2_ioctl(l, LOG_CTL_SHELL_ON, &off, sizeof off);
  bsv_log_h *h = bsv_open_log();
  ASSERT_NE(h, nullptr);
  log2_printf(l, LOG_LV_INFO, "app", "f.cpp", 1, "fn", "n=%d", 5);
  log2_printf(l, LOG_LV_VERB, "app", "f.cpp", 2, "fn", "below the level");
  log2_printf(l, LOG_LV_INFO, "net", "f.cpp", 3, "fn", "own tag");
  // The OS error text joins a formatted message; a ready text goes as given.
  errno = ENOENT;
  log2_printf(l, LOG_LV_INFO | LOG_FLAG_ERRNO, "app", "f.cpp", 4, "fn", "open: ");
  errno = ENOENT;
  log2_puts(l, LOG_LV_INFO | LOG_FLAG_ERRNO, "app", "f.cpp", 5, "fn", "ready text");
  log2_printf(l, LOG_LV_INFO | LOG_FLAG_BSV_ONLY, "app", "f.cpp", 6, "fn", "binary only");
  char err[256];
  std::string want = "n=5;open: " + std::string(os_errno_2_str(ENOENT, err, sizeof err)) + "\n;ready text;binary only;";
  EXPECT_EQ(Messages(h), want);
  bsv_close_log(h);
  log2_exit(l);
  log2_set_bsv_ops(nullptr);
}

}  // namespace
