// The string builder: growth steps, detaching, formatted appends, edits at the end and failure paths.
#include <gtest/gtest.h>

#include <string>

#include "common/capture.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_buf.h"

namespace {

// Ties the builder to a scope, so a failed ASSERT that returns early still frees it. Tests that
// detach use raw pointers instead.
struct BufDeleter {
  void operator()(str_buf_t *b) const { str_buf_free(b); }
};
using Buf = std::unique_ptr<str_buf_t, BufDeleter>;

Buf make() {
  Buf b(str_buf_new());
  EXPECT_NE(b, nullptr);
  return b;
}

TEST(StrBuf, NewBuilderIsEmpty) {
  Buf b = make();
  EXPECT_EQ(b->size, 4096u);
  EXPECT_EQ(b->length, 0u);
  EXPECT_STREQ(b->text, "");
  // An empty builder yields null here although b->text is a valid empty string; callers of
  // str_buf_get must expect that.
  EXPECT_EQ(str_buf_get(b.get()), nullptr);
}

TEST(StrBuf, GrowthSteps) {
  Buf b = make();
  // (length to reach, size expected after it): x4 below 64 KiB, x2 from then on.
  const struct { size_t length; uint32_t size; } steps[] = {
      {4095, 4096}, {4096, 16384}, {16383, 16384}, {16384, 65536}, {65535, 65536}, {65536, 131072}, {200000, 262144}};
  for (const auto &s : steps) {
    // Only the difference is appended, so the lengths in the table must rise; a smaller one would
    // wrap the unsigned subtraction. Length 4095 plus the NUL just fits 4096, and one more byte
    // moves to 16384.
    std::string more(s.length - b->length, 'x');
    ASSERT_EQ(str_buf_append(b.get(), more.c_str()), 0);
    EXPECT_EQ(b->length, s.length);
    EXPECT_EQ(b->size, s.size) << "at length " << s.length;
    EXPECT_EQ(b->text[b->length], 0);
  }
  for (uint32_t i = b->length; i < b->size; i++) ASSERT_EQ(b->text[i], 0) << "grown space not zeroed at " << i;
}

TEST(StrBuf, AppendBytesCharsAndSelf) {
  Buf b = make();
  // The explicit length carries the embedded NUL into the builder, so b->length, not strlen, tells
  // how much is stored.
  EXPECT_EQ(str_buf_append_len(b.get(), "a\0b", 3), 0);
  EXPECT_EQ(b->length, 3u);
  EXPECT_EQ(std::string(b->text, b->length), std::string("a\0b", 3));
  // A null source is accepted when the length is zero and changes nothing.
  EXPECT_EQ(str_buf_append_len(b.get(), nullptr, 0), 0);
  EXPECT_EQ(b->length, 3u);
  str_buf_clear(b.get());
  // Clearing drops the text but keeps the reported capacity.
  EXPECT_EQ(b->size, 4096u);
  EXPECT_EQ(str_buf_get(b.get()), nullptr);
  EXPECT_EQ(str_buf_add_chr(b.get(), 'x'), 0);
  EXPECT_STREQ(str_buf_get(b.get()), "x");
  // The builder's own text appended to itself, across a move of the block.
  std::string part(3000, 'p');
  str_buf_append(b.get(), part.c_str());
  // The builder holds 3001 bytes and needs 3001 + 3001 + 1 = 6003, above 4096. The source pointer
  // refers to the old block, so the copy must still find the text after growth.
  ASSERT_EQ(str_buf_append_len(b.get(), b->text, b->length), 0);
  EXPECT_EQ(std::string(b->text), "x" + part + "x" + part);
}

TEST(StrBuf, AddCharUnlessAtTail) {
  const struct { const char *text; int ch; const char *want; } rows[] = {
      {"", '\n', "\n"}, {"a\n", '\n', "a\n"}, {"a", '\n', "a\n"}, {"dir", '/', "dir/"}, {"dir/", '/', "dir/"}};
  for (const auto &r : rows) {
    Buf b = make();
    str_buf_append(b.get(), r.text);
    // Returns 0 whether the character was added or was already at the tail.
    EXPECT_EQ(str_buf_add_chr_not_exist_tail(b.get(), r.ch), 0);
    EXPECT_STREQ(b->text, r.want) << r.text;
  }
}

TEST(StrBuf, DetachForms) {
  // Detaching consumes the builder, so no str_buf_free follows in this test. With no text this
  // form returns null, while str_buf_detach_str returns an allocated empty string that must be
  // freed.
  EXPECT_EQ(str_buf_detach(str_buf_new()), nullptr);
  char *e = str_buf_detach_str(str_buf_new());
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e, "");
  os_free(e);
  str_buf_t *b = str_buf_new();
  str_buf_append(b, "kept");
  char *t = str_buf_detach(b);
  EXPECT_STREQ(t, "kept");
  os_free(t);
  b = str_buf_new();
  str_buf_append(b, "kept");
  t = str_buf_detach_str(b);
  EXPECT_STREQ(t, "kept");
  os_free(t);
}

TEST(StrBuf, PrintfShortLongAndSelf) {
  Buf b = make();
  EXPECT_EQ(str_buf_printf(b.get(), "%s=%d;", "n", 5), 4);
  EXPECT_EQ(str_buf_printf(b.get(), "%s", ""), 0);
  std::string longer(5000, 'L');
  // The result counts the characters added, 5000 + 2 brackets, not the total of 5006.
  EXPECT_EQ(str_buf_printf(b.get(), "[%s]", longer.c_str()), 5002);
  EXPECT_EQ(std::string(b->text), "n=5;[" + longer + "]");
  str_buf_clear(b.get());
  str_buf_append(b.get(), "ab");
  // Both arguments point into the text being extended, so they must be read as "ab" before its NUL
  // is overwritten: 2 + 2 = 4 added, 6 in total.
  EXPECT_EQ(str_buf_printf(b.get(), "%s%s", b->text, b->text), 4);
  EXPECT_STREQ(b->text, "ababab");
}

TEST(StrBuf, PrintfFailureIsReported) {
  Buf b = make();
  str_buf_append(b.get(), "old");
  const wchar_t bad[] = {0x4e2d, 0};  // not convertible in the C locale
  int r = 0;
  Captured([&] { r = str_buf_printf(b.get(), "%ls", bad); });
  EXPECT_EQ(r, -1);
  EXPECT_STREQ(b->text, "old");
  EXPECT_EQ(b->length, 3u);
}

TEST(StrBuf, DeleteAtTheEnd) {
  Buf b = make();
  EXPECT_EQ(str_buf_del_last_chr(b.get()), 0);
  str_buf_append(b.get(), "abcdef");
  // Returns the length before the removal, 6, whereas str_buf_del_tail below returns what is left,
  // 5 - 2 = 3.
  EXPECT_EQ(str_buf_del_last_chr(b.get()), 6);
  EXPECT_STREQ(b->text, "abcde");
  EXPECT_EQ(str_buf_del_tail(b.get(), 2), 3);
  EXPECT_STREQ(b->text, "abc");
  EXPECT_EQ(b->text[3], 0);
  // This byte held 'e': the removed bytes are zeroed, not just cut off by a NUL at the new end.
  EXPECT_EQ(b->text[4], 0);
  // A count above the length empties the builder instead of wrapping below zero.
  EXPECT_EQ(str_buf_del_tail(b.get(), 100), 0);
  EXPECT_EQ(b->length, 0u);
  EXPECT_EQ(b->text[0], 0);
}

TEST(StrBuf, ReplaceInside) {
  Buf b = make();
  str_buf_append(b.get(), "a\nb\nc\n");
  // The search must resume after each inserted text, or the LF in the replacement would match
  // again. Three matches add one byte each: 6 + 3 = 9.
  EXPECT_EQ(str_buf_replace(b.get(), "\n", "\r\n"), 0);
  EXPECT_STREQ(b->text, "a\r\nb\r\nc\r\n");
  EXPECT_EQ(b->length, 9u);
  EXPECT_EQ(str_buf_replace(b.get(), "\r\n", ""), 0);
  EXPECT_STREQ(b->text, "abc");
  EXPECT_EQ(b->length, 3u);
}

void *fail_realloc(void *, size_t) { return nullptr; }
void *fail_malloc(size_t) { return nullptr; }

TEST(StrBuf, FailedGrowthLeavesTheBuilder) {
  Buf b = make();
  std::string full(4000, 'f');
  // 4000 characters leave too little room for the next 200: 4201 bytes with the NUL exceed 4096,
  // so the append has to reallocate.
  str_buf_append(b.get(), full.c_str());
  std::string more(200, 'm');
  char *before = b->text;
  int r = 0, p = 0, rep = 0;
  std::string log = Captured([&] {
    // The hooks fail one at a time: realloc for the growth of append and printf, then malloc for
    // the replace, which fails even though "g" is no longer than "f".
    pl_malloc_init(_malloc, fail_realloc, _free);
    r = str_buf_append(b.get(), more.c_str());
    p = str_buf_printf(b.get(), "%s", more.c_str());
    pl_malloc_init(_malloc, _realloc, _free);
    pl_malloc_init(fail_malloc, _realloc, _free);
    rep = str_buf_replace(b.get(), "f", "g");
    // The hooks stay in force until set again, so the working ones must be back before the builder
    // is freed and other tests run.
    pl_malloc_init(_malloc, _realloc, _free);
  });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(p, -1);
  EXPECT_EQ(rep, -1);
  EXPECT_EQ(b->text, before);
  EXPECT_EQ(b->length, 4000u);
  EXPECT_EQ(b->size, 4096u);
  EXPECT_EQ(std::string(b->text), full);
  // A length beyond the 32-bit sizes is refused before anything is read.
  Captured([&] { r = str_buf_append_len(b.get(), "x", (size_t)UINT32_MAX); });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(b->length, 4000u);
}

TEST(StrBuf, NewFailsCleanly) {
  // A non-null start value, never dereferenced, proves that the null checked below came from
  // str_buf_new.
  str_buf_t *b = reinterpret_cast<str_buf_t *>(1);
  Captured([&] {
    pl_malloc_init(fail_malloc, _realloc, _free);
    b = str_buf_new();
    pl_malloc_init(_malloc, _realloc, _free);
  });
  EXPECT_EQ(b, nullptr);
}

}  // namespace
