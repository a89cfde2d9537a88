// Byte buffer: block-rounded reservation, doubling growth, the NUL behind
// the data, length changes and clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libpal/memory/mem_buf.h"

namespace {

// Pins the growth arithmetic of a growable byte buffer by reading its data, length and capacity
// fields straight after each step. A small wrapper zeroes the buffer before use and frees it at
// scope end, so a failed ASSERT that leaves a test early still releases the block. The expected
// capacities follow from 4096-byte blocks, from one extra byte kept for the NUL, and from doubling
// once the first block is too small.
struct buf {
  buf() { mem_buf_zero(&b); }
  ~buf() { mem_buf_free(&b); }
  mem_buf_t b;
};

TEST(MemBuf, ZeroHoldsNothing) {
  buf x;
  EXPECT_EQ(x.b.data, nullptr);
  EXPECT_EQ(x.b.length, 0u);
  EXPECT_EQ(x.b.capacity, 0u);
}

TEST(MemBuf, ReserveRoundsToBlocks) {
  // Requests round up to whole blocks: 10002 needs three blocks, 12288, while 0 takes none.
  struct row {
    size_t ask, cap;
  } rows[] = {{0, 0}, {1, 4096}, {4096, 4096}, {4097, 8192}, {10002, 12288}};
  for (const row &r : rows) {
    // A fresh buffer for each row makes the capacity depend on this request alone, because a
    // reservation never shrinks.
    buf x;
    ASSERT_EQ(mem_buf_reserve(&x.b, r.ask), 0) << r.ask;
    EXPECT_EQ(x.b.capacity, r.cap) << r.ask;
    if (r.cap) {
      EXPECT_STREQ(x.b.data, "");
    }
  }
}

TEST(MemBuf, ReserveNeverShrinks) {
  buf x;
  // 9000 bytes round up to three blocks, so the later request for 10 is already covered.
  ASSERT_EQ(mem_buf_init(&x.b, 9000), 0);
  EXPECT_EQ(x.b.capacity, 12288u);
  ASSERT_EQ(mem_buf_reserve(&x.b, 10), 0);
  EXPECT_EQ(x.b.capacity, 12288u);
}

TEST(MemBuf, AppendFiveThousandToEmpty) {
  buf x;
  std::string s(5000, 'q');
  ASSERT_EQ(mem_buf_append(&x.b, s.data(), s.size()), 0);
  EXPECT_EQ(x.b.length, 5000u);
  EXPECT_EQ(x.b.capacity, 12288u);  // 4096 first, then (5000 + 1) * 2 rounded up
  EXPECT_EQ(x.b.data[5000], 0);
  EXPECT_EQ(std::string(x.b.data, 5000), s);
}

TEST(MemBuf, SmallAppendsStayInFirstBlock) {
  buf x;
  std::string want;
  for (int i = 0; i < 100; i++) {
    std::string piece = std::to_string(i) + ",";
    ASSERT_EQ(mem_buf_append(&x.b, piece.data(), piece.size()), 0);
    want += piece;
  }
  // The pieces add up to 10 * 2 + 90 * 3 = 290 bytes, far below one block, so no append has to
  // grow.
  EXPECT_EQ(x.b.capacity, 4096u);
  EXPECT_EQ(std::string(x.b.data), want);
  EXPECT_EQ(x.b.length, want.size());
}

TEST(MemBuf, AppendExactlyFillingGrows) {
  buf x;
  std::string s(4095, 'a');
  ASSERT_EQ(mem_buf_append(&x.b, s.data(), s.size()), 0);
  EXPECT_EQ(x.b.capacity, 4096u);  // 4095 bytes and the NUL fit
  ASSERT_EQ(mem_buf_append(&x.b, "b", 1), 0);
  EXPECT_EQ(x.b.capacity, 12288u);  // twice 4097, rounded up
  EXPECT_EQ(x.b.data[4096], 0);
  EXPECT_EQ(x.b.data[4095], 'b');
}

TEST(MemBuf, AppendNothingMakesEmptyText) {
  buf x;
  // A null source is accepted with length 0, and the call still allocates the first block to hold
  // the NUL.
  ASSERT_EQ(mem_buf_append(&x.b, nullptr, 0), 0);
  EXPECT_EQ(x.b.capacity, 4096u);
  EXPECT_STREQ(x.b.data, "");
}

TEST(MemBuf, BinaryBytesKept) {
  buf x;
  const char bytes[] = {'a', 0, '\r', '\n', 'b'};
  ASSERT_EQ(mem_buf_append(&x.b, bytes, sizeof bytes), 0);
  EXPECT_EQ(x.b.length, sizeof bytes);
  // The second byte is zero, so a string comparison would stop after 'a'; memcmp covers all five.
  EXPECT_EQ(memcmp(x.b.data, bytes, sizeof bytes), 0);
}

TEST(MemBuf, SetLenKeepsContentsAndTerminates) {
  buf x;
  ASSERT_EQ(mem_buf_append(&x.b, "hello", 5), 0);
  ASSERT_EQ(mem_buf_set_len(&x.b, 3), 0);
  EXPECT_STREQ(x.b.data, "hel");
  // A length of a whole block still leaves room for the NUL.
  ASSERT_EQ(mem_buf_set_len(&x.b, 4096), 0);
  EXPECT_EQ(x.b.length, 4096u);
  EXPECT_GT(x.b.capacity, 4096u);
  EXPECT_EQ(x.b.data[4096], 0);
  EXPECT_EQ(memcmp(x.b.data, "hel", 3), 0);
}

TEST(MemBuf, ClearAndFree) {
  buf x;
  mem_buf_clear(&x.b);  // nothing held: no effect
  EXPECT_EQ(x.b.data, nullptr);
  ASSERT_EQ(mem_buf_append(&x.b, "abc", 3), 0);
  mem_buf_clear(&x.b);
  EXPECT_EQ(x.b.length, 0u);
  EXPECT_EQ(x.b.capacity, 4096u);
  EXPECT_STREQ(x.b.data, "");
  // The destructor frees once more after the two calls here, so a free must leave fields that
  // another free accepts.
  mem_buf_free(&x.b);
  EXPECT_EQ(x.b.data, nullptr);
  EXPECT_EQ(x.b.capacity, 0u);
  mem_buf_free(&x.b);  // twice is harmless
}

}  // namespace
