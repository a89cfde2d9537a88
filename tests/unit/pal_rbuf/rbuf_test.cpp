// The block ring queue: sizes and header widths at creation, overwrite of the
// oldest block, the read forms and their length rules, waits, statistics.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "libpal/memory/rbuf.h"
#include "common/log_hook.h"

namespace {

TEST(Rbuf, CreationSizesAndRefusals) {
  LogHook log;
  rbuf_t *h = rbuf_init(100, 48);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->BlockSize, 50u);
  EXPECT_EQ(h->depth, 2u);
  rbuf_exit(h);
  EXPECT_EQ(rbuf_init(100, 49), nullptr);
  ASSERT_FALSE(log.calls().empty());
  EXPECT_EQ(log.calls().back().text, "MaxQueueSize=1 <2 error\n");
  EXPECT_EQ(log.calls().back().tag, "bsv");
  EXPECT_EQ(rbuf_init(2, 10), nullptr);
  EXPECT_EQ(rbuf_init(1000, 2), nullptr);
  h = rbuf_init(1000000, 70000);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->bs_byte, 4);
  EXPECT_EQ(h->BlockSize, 70004u);
  std::string big(70000, 'b');
  ASSERT_EQ(rbuf_write(h, big.data(), (uint32_t)big.size()), 0);
  std::string out(70000, 0);
  EXPECT_EQ(rbuf_read_block(h, out.data(), 70000), 70000);
  EXPECT_EQ(out, big);
  rbuf_exit(h);
  EXPECT_EQ(rbuf_exit(nullptr), -1);
}

TEST(Rbuf, FullQueueDropsTheOldest) {
  rbuf_t *h = rbuf_init(100, 48);
  ASSERT_EQ(rbuf_write(h, "AAAA", 4), 0);
  ASSERT_EQ(rbuf_write(h, "BB", 2), 0);
  ASSERT_EQ(rbuf_write(h, "CCC", 3), 0);
  EXPECT_TRUE(rbuf_has_drop(h));
  EXPECT_EQ(rbuf_get_drop_count(h), 1u);
  EXPECT_EQ(rbuf_get_len(h), 5u);
  rbuf_stat_t st;
  rbuf_get_stat(h, &st);
  EXPECT_EQ(st.bytes_dropped, 4u);
  EXPECT_EQ(st.blocks_written, 3u);
  char buf[64];
  ASSERT_EQ(rbuf_read_block(h, buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "BB");
  ASSERT_EQ(rbuf_read_block(h, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "CCC");
  EXPECT_TRUE(rbuf_is_empty(h));
  EXPECT_EQ(rbuf_read_block(h, buf, sizeof buf), 0);  // time-out 0: at once
  rbuf_exit(h);
}

TEST(Rbuf, ReadFormsAndLengthRules) {
  LogHook log;
  rbuf_t *h = rbuf_init(1000, 8);  // BlockSize 10, depth 100
  for (const char *s : {"one", "two2", "three", "4"}) rbuf_write(h, s, (uint32_t)strlen(s));
  char small[5];
  EXPECT_EQ(rbuf_read_block(h, small, sizeof small), -1);  // 5 + 2 < 10
  char buf[64];
  // Room for two blocks by the rule: two blocks' data back to back, the rest stays.
  EXPECT_EQ(rbuf_read_data(h, buf, 14), 7);
  EXPECT_EQ(std::string(buf, 7), "onetwo2");
  EXPECT_EQ(rbuf_get_len(h), 6u);
  // Whole slots, walked in write order.
  EXPECT_EQ(rbuf_read(h, buf, 5), -1);
  int n = rbuf_read(h, buf, sizeof buf);
  EXPECT_EQ(n, 2 + 5 + 2 + 1);
  rbuf_iter_t it{reinterpret_cast<uint8_t *>(buf), (size_t)n, 0};
  std::vector<std::string> seen;
  uint32_t len;
  while (const void *p = rbuf_block_next(&it, &len)) seen.emplace_back(static_cast<const char *>(p), len);
  EXPECT_EQ(seen, (std::vector<std::string>{"three", "4"}));
  // Every block through the callback.
  static std::string got;
  got.clear();
  rbuf_write(h, "x", 1);
  rbuf_write(h, "yz", 2);
  EXPECT_EQ(rbuf_read_cb(h, [](const void *d, uint32_t l) { got.append(static_cast<const char *>(d), l).append("|"); }), 0);
  EXPECT_EQ(got, "x|yz|");
  EXPECT_EQ(rbuf_write(h, "123456789", 9), -1);  // larger than a block
  EXPECT_EQ(rbuf_write(h, nullptr, 1), -1);
  rbuf_clear(h);
  rbuf_get_stat(h, reinterpret_cast<rbuf_stat_t *>(buf));
  EXPECT_EQ(reinterpret_cast<rbuf_stat_t *>(buf)->bytes_written, 0u);
  rbuf_exit(h);
}

TEST(Rbuf, WaitingReaderWakesOnWrite) {
  rbuf_t *h = rbuf_init(1000, 8);
  std::thread w([h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rbuf_write(h, "late", 4);
  });
  char buf[16];
  EXPECT_EQ(rbuf_read_block_wait(h, buf, sizeof buf, 5000), 4);
  w.join();
  EXPECT_EQ(rbuf_read_data_wait(h, buf, sizeof buf, 10), 0);  // nothing comes
  // A writer that waits on a full queue gives up after its two waits.
  rbuf_t *f = rbuf_init(20, 8);  // depth 2: full at one block
  rbuf_write(f, "a", 1);
  EXPECT_TRUE(rbuf_is_full(f));
  EXPECT_LT(rbuf_write_wait(f, "b", 1, 10), 0);
  rbuf_exit(f);
  rbuf_exit(h);
}

}  // namespace
