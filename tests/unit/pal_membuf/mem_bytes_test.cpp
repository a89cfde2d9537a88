// Byte-order loads and stores at odd offsets, the packing helpers at their
// buffer edges, the memory facts and the random fill's word layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libpal/memory/mem_bytes.h"
#include "libpal/utils/pl_random.h"

namespace {

TEST(MemBytes, LoadsAndStores) {
  const unsigned char b[] = {0xff, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(mem_get_u32(1, b, 1), 0x01020304u);
  EXPECT_EQ(mem_get_u32(0, b, 1), 0x04030201u);
  EXPECT_EQ(mem_get_u16(2, b, 1), 0x0102u);  // any non-zero swaps on load
  EXPECT_EQ(mem_get_u64(1, b, 1), 0x0102030405060708ull);
  unsigned char out[12] = {};
  mem_put_u64(1, out, 3, 0x0102030405060708ull);
  EXPECT_EQ(out[3], 0x01);
  EXPECT_EQ(out[10], 0x08);
  mem_put_u16(2, out, 0, 0x0102);  // only 1 swaps on store
  EXPECT_EQ(out[0], 0x02);
  mem_put_u32(1, out, 0, 0xA1B2C3D4u);
  EXPECT_EQ(mem_get_u32(1, out, 0), 0xA1B2C3D4u);
}

TEST(MemBytes, Packing) {
  char buf[16];
  EXPECT_EQ(mem_add_strs(buf, 8, "ab", "cde", nullptr), 5);
  EXPECT_EQ(std::string(buf, 5), "abcde");
  EXPECT_EQ(mem_add_strs(buf, 8, "abcd", "efgh", nullptr), 8);  // exactly full
  EXPECT_EQ(mem_add_strs(buf, 8, "abcd", "efghi", nullptr), -1);
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(mem_add_strs_z(buf, 6, "ab", "cdef", nullptr), 6);
  EXPECT_EQ(std::string(buf, 6), std::string("ab\0cd\0", 6));
  EXPECT_EQ(mem_add_strs_z(buf, 16, "ab", "c", nullptr), 5);

  struct iovec v[2] = {{(void *)"hello", 5}, {(void *)"world", 5}};
  EXPECT_EQ(mem_add_iov(buf, 16, v, 2), 10);
  EXPECT_EQ(std::string(buf, 10), "helloworld");
  EXPECT_EQ(mem_add_iov(buf, 9, v, 2), -1);
  EXPECT_EQ(mem_add_iov_z(buf, 8, v, 2), 8);
  EXPECT_EQ(std::string(buf, 8), std::string("hellowo\0", 8));
  EXPECT_EQ(mem_add_iov_z(buf, 10, v, 2), 10);  // the second piece reaches the end
  EXPECT_EQ(buf[9], '\0');
}

TEST(MemBytes, FactsAndRandomFill) {
  ASSERT_EQ(mem_init(), 0);
  EXPECT_EQ(1 << g_mem_info.page_shift, g_mem_info.page_size);
  EXPECT_GT(g_mem_info.phys_mem, 0u);
  // Six bytes: one whole word, then the first two bytes of the next.
  pl_xorshift32_seed(2);
  uint32_t w1 = pl_xorshift32(), w2 = pl_xorshift32();
  pl_xorshift32_seed(2);
  unsigned char got[6];
  EXPECT_EQ(mem_random(got, 6), 6);
  unsigned char want[8];
  memcpy(want, &w1, 4);
  memcpy(want + 4, &w2, 4);
  EXPECT_EQ(memcmp(got, want, 6), 0);
  EXPECT_EQ(mem_random(got, 0), 0);
  EXPECT_EQ(mem_random(nullptr, 4), -1);
  EXPECT_EQ(mem_random_rand(got, 6), 6);
}

}  // namespace
