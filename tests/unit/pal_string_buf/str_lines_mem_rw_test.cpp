// The recent-lines buffer and the memory reader and writer of pipeline stages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libpal/memory/os_malloc.h"
#include "libpal/string/mem_rw.h"
#include "libpal/string/str_lines.h"

namespace {

// Builds lines of exactly width bytes including the line feed, so the tests can count in bytes
// whatever the number of digits: "line1" and "line10" are both padded with dots to width - 1. The
// width must be at least 1, since the subtraction is unsigned.
std::string numbered(int from, int to, size_t width) {
  std::string s;
  for (int i = from; i <= to; i++) {
    std::string line = "line" + std::to_string(i);
    line.resize(width - 1, '.');
    s += line + "\n";
  }
  return s;
}

TEST(StrLines, KeepsTheNewestText) {
  char buf[1024];
  str_lines_t l;
  str_lines_init(&l, buf, sizeof buf);
  EXPECT_EQ(l.length, 0u);
  EXPECT_STREQ(buf, "");
  // Fill exactly: 10 lines of 100 bytes and 23 more, length 1023.
  std::string ten = numbered(1, 10, 100);
  ASSERT_EQ(str_lines_add(&l, ten.c_str()), 0);
  ASSERT_EQ(str_lines_add(&l, std::string(22, 'z').append("\n").c_str()), 0);
  // 1000 + 23 bytes fill the 1024-byte array, with the last byte reserved for the NUL.
  EXPECT_EQ(l.length, 1023u);
  // One more line of 50 drops the oldest whole line only.
  std::string next = std::string(49, 'n') + "\n";
  ASSERT_EQ(str_lines_add(&l, next.c_str()), 0);
  EXPECT_EQ(std::string(buf), numbered(2, 10, 100) + std::string(22, 'z') + "\n" + next);
  EXPECT_EQ(l.length, strlen(buf));
  // 250 more need 200 bytes of room: the two next oldest lines.
  std::string big = std::string(249, 'b') + "\n";
  ASSERT_EQ(str_lines_add(&l, big.c_str()), 0);
  EXPECT_EQ(std::string(buf), numbered(4, 10, 100) + std::string(22, 'z') + "\n" + next + big);
}

TEST(StrLines, TextThatFitsOnceLinesAreDroppedIsKept) {
  char buf[1024];
  str_lines_t l;
  str_lines_init(&l, buf, sizeof buf);
  std::string five = numbered(1, 5, 100);
  str_lines_add(&l, five.c_str());
  std::string text(600, 't');
  // 500 + 600 is 77 over the limit of 1023, so removing the first line is enough and the length
  // becomes 1000.
  ASSERT_EQ(str_lines_add(&l, text.c_str()), 0);
  EXPECT_EQ(std::string(buf), numbered(2, 5, 100) + text);
  // The buffer now ends in a partial line; when no line break frees enough room, everything old goes.
  std::string again(700, 'u');
  // 1000 + 700 requires 677 bytes to be freed, but the last line break lies at byte 400. Cutting
  // there would not make enough room, so the unfinished line is discarded as well.
  ASSERT_EQ(str_lines_add(&l, again.c_str()), 0);
  EXPECT_EQ(std::string(buf), again);
}

TEST(StrLines, TextLongerThanTheBufferIsRefused) {
  char buf[16];
  str_lines_t l;
  str_lines_init(&l, buf, sizeof buf);
  str_lines_add(&l, "old\n");
  // 16 characters and a NUL cannot fit even in an empty buffer. The refusal comes before anything
  // is dropped, so the old line survives.
  EXPECT_EQ(str_lines_add(&l, std::string(16, 'x').c_str()), -1);
  EXPECT_STREQ(buf, "old\n");
  EXPECT_EQ(str_lines_add(&l, std::string(15, 'y').c_str()), 0);
  EXPECT_EQ(std::string(buf), std::string(15, 'y'));
}

TEST(MemReader, ReadsInPiecesThenEnds) {
  const char data[] = "0123456789";
  // The length is passed separately and leaves out the array's own NUL, so the reader delivers ten
  // bytes.
  mem_reader_t *r = mem_reader_new(data, 10);
  ASSERT_NE(r, nullptr);
  char out[8];
  EXPECT_EQ(mem_reader_read(r, out, 4), 4);
  EXPECT_EQ(std::string(out, 4), "0123");
  // A request larger than the rest returns the short count. The output gets no promised NUL, which
  // is why the strings here are built from the count.
  EXPECT_EQ(mem_reader_read(r, out, 8), 6);
  EXPECT_EQ(std::string(out, 6), "456789");
  // Zero marks the end, and asking again gives the same answer.
  EXPECT_EQ(mem_reader_read(r, out, 8), 0);
  EXPECT_EQ(mem_reader_read(r, out, 8), 0);
  mem_reader_free(r);
  // A null pointer with length 0 is a valid empty source and still yields a reader that must be
  // freed.
  r = mem_reader_new(nullptr, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(mem_reader_read(r, out, 8), 0);
  mem_reader_free(r);
}

TEST(MemWriter, CollectsDetachesAndFeedsAReader) {
  mem_writer_t *w = mem_writer_new();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->capacity, 4096u);
  // A non-null start value makes the later null check show that detach really stored its result.
  char *out = reinterpret_cast<char *>(1);
  EXPECT_EQ(mem_writer_detach(w, &out), 0);
  EXPECT_EQ(out, nullptr);  // nothing was written
  std::string big(5000, 'w');
  EXPECT_EQ(mem_writer_write(w, big.data(), big.size()), 5000);
  EXPECT_EQ(w->capacity % 4096, 0u);
  // The 5000 bytes are followed by a NUL that length does not count, so 5001 bytes are needed and
  // the capacity moves on to a higher multiple of 4096.
  EXPECT_GE(w->capacity, 5001u);
  EXPECT_EQ(w->data[5000], 0);
  EXPECT_EQ(mem_writer_write(w, "!", 1), 1);
  // Detaching hands the block to the caller, who frees it with os_free, and leaves the writer
  // empty but usable.
  EXPECT_EQ(mem_writer_detach(w, &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out), big + "!");
  os_free(out);
  EXPECT_EQ(w->length, 0u);

  // One stage's output becomes the next stage's input.
  EXPECT_EQ(mem_writer_write(w, "stage one\n", 10), 10);
  // The reader starts with other content, so the reads below show that loading replaces the old
  // bytes and begins at the start of the new ones.
  mem_reader_t *r = mem_reader_new("x", 1);
  EXPECT_EQ(mem_reader_load(r, w), 0);
  EXPECT_EQ(w->length, 0u);
  char buf[32];
  EXPECT_EQ(mem_reader_read(r, buf, sizeof buf), 10);
  EXPECT_EQ(std::string(buf, 10), "stage one\n");
  EXPECT_EQ(mem_reader_read(r, buf, sizeof buf), 0);
  // The writer still works after giving its bytes away; clear empties it.
  EXPECT_EQ(mem_writer_write(w, "again", 5), 5);
  EXPECT_STREQ(w->data, "again");
  EXPECT_EQ(mem_writer_clear(w), 0);
  EXPECT_EQ(w->length, 0u);
  EXPECT_STREQ(w->data, "");
  mem_reader_free(r);
  mem_writer_free(w);
}

// Behaves like realloc out of memory: it returns null and leaves the old block untouched.
void *fail_realloc(void *, size_t) { return nullptr; }

TEST(MemWriter, FailedGrowthKeepsWhatWasCollected) {
  mem_writer_t *w = mem_writer_new();
  mem_writer_write(w, "kept", 4);
  std::string big(10000, 'x');
  testing::internal::CaptureStderr();
  // The allocator hooks are global. The writer and the big string are created before the swap, and
  // the real functions are put back before the first expectation, so nothing else runs with the
  // failing one.
  pl_malloc_init(_malloc, fail_realloc, _free);
  // 10004 bytes exceed the initial capacity of 4096, so this write has to grow the block and meets
  // the failure.
  int r = mem_writer_write(w, big.data(), big.size());
  pl_malloc_init(_malloc, _realloc, _free);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, -1);
  EXPECT_EQ(w->length, 4u);
  EXPECT_STREQ(w->data, "kept");
  mem_writer_free(w);
}

}  // namespace
