// Bounded copy, append and format: results, what stays in the buffer, and the overflow reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/capture.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_bound_alloc.h"

namespace {

// One bounded copy or append: the destination buffer holds old and then 'x'
// bytes; log is the expected part of the log, or nullptr for a silent call.
struct PutRow {
  const char *old;
  // Capacity passed to the call, NUL included. It must stay below 32, because CheckPut reads
  // buf[size] afterwards as a guard byte.
  size_t size;
  const char *src;
  // Nonzero turns a text that does not fit into ERANGE and an emptied buffer; zero cuts it to
  // size-1 bytes and returns 0.
  int strict;
  int want;
  const char *text;
  const char *log;
};

// Copy and append share one signature, so the function comes in as a pointer and both tables get
// the same checks.
void CheckPut(int (*put)(char *, size_t, const char *, int), const PutRow &r) {
  char buf[32];
  // The fill has to precede strcpy: every byte after the old text's NUL is then 'x', so a write at
  // buf[size] becomes visible.
  memset(buf, 'x', sizeof buf);
  strcpy(buf, r.old);
  // Cleared so that an ERANGE seen below can only come from this call.
  errno = 0;
  int got = 0;
  std::string log = Captured([&] { got = put(buf, r.size, r.src, r.strict); });
  EXPECT_EQ(got, r.want) << r.old << "+" << r.src << " size " << r.size;
  EXPECT_STREQ(buf, r.text) << r.old << "+" << r.src;
  EXPECT_EQ(buf[r.size], 'x') << "wrote past the size";
  if (r.log) {
    EXPECT_NE(log.find(r.log), std::string::npos) << log;
    EXPECT_EQ(errno, ERANGE);
  } else {
    // Only the overflow report is ruled out here; other output would not fail the row.
    EXPECT_EQ(log.find("need_size"), std::string::npos) << log;
  }
}

TEST(StrBound, CopyTable) {
  // The size counts the NUL. "abc" needs 4 bytes and fits size 4; "abcd" needs 5, so the strict
  // row ends empty with ERANGE while the other row stores "abc".
  const PutRow rows[] = {
      {"", 1, "", 1, 0, "", nullptr},
      {"", 1, "a", 1, ERANGE, "", "need_size=2 buf_size=1 head=[a]"},
      {"", 1, "a", 0, 0, "", nullptr},
      {"", 4, "abc", 1, 0, "abc", nullptr},
      {"", 4, "abcd", 1, ERANGE, "", "need_size=5 buf_size=4 head=[abcd]"},
      {"", 4, "abcd", 0, 0, "abc", nullptr},
      {"", 16, "hello", 0, 0, "hello", nullptr},
  };
  for (const auto &r : rows) CheckPut(str_safecopy_imp, r);
}

TEST(StrBound, CopyWrappersAndSelf) {
  char buf[8] = "same";
  // Source and destination are the same pointer, so the copy must not empty the destination before
  // reading the source.
  EXPECT_EQ(str_safecopy(buf, sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "same");
  EXPECT_EQ(str_safecopy2(buf, sizeof buf, "0123456789"), 0);
  EXPECT_STREQ(buf, "0123456");
  // Ten characters and the NUL need 11 bytes of 8. The strict failure also discards the valid text
  // the buffer held before.
  std::string log = Captured([&] { EXPECT_EQ(str_safecopy(buf, sizeof buf, "0123456789"), ERANGE); });
  EXPECT_STREQ(buf, "");
  EXPECT_NE(log.find("need_size=11 buf_size=8"), std::string::npos) << log;
  // A text moved to the front of its own buffer.
  char shift[16] = "  abc";
  // The ranges overlap: four bytes, NUL included, move from offset 2 to offset 0.
  EXPECT_EQ(str_safecopy(shift, sizeof shift, shift + 2), 0);
  EXPECT_STREQ(shift, "abc");
}

TEST(StrBound, CopyLenReportsWhatWasStored) {
  // The result is the smaller of the source length and size-1: "abcdef" gives 3 with size 4 and 6
  // with size 7.
  const struct { size_t size; const char *src; int want; const char *text; } rows[] = {
      {8, "abc", 3, "abc"}, {4, "abcdef", 3, "abc"}, {1, "abc", 0, ""}, {8, "", 0, ""}, {7, "abcdef", 6, "abcdef"}};
  for (const auto &r : rows) {
    char buf[16];
    // The size is the last argument here, unlike in str_safecopy, where it follows the
    // destination.
    EXPECT_EQ(str_safecopy_len(buf, r.src, r.size), r.want) << r.src << " " << r.size;
    EXPECT_STREQ(buf, r.text);
  }
}

TEST(StrBound, AppendTable) {
  // need_size covers the old text, the added text and the NUL: 5 + 3 + 1 = 9 against 8. A strict
  // overflow loses the old text too, while the truncating row keeps "abcde" and adds the two bytes
  // that fit.
  const PutRow rows[] = {
      {"abcde", 8, "fgh", 1, ERANGE, "", "need_size=9 buf_size=8 head=[fgh]"},
      {"abcde", 8, "fgh", 0, 0, "abcdefg", nullptr},
      {"abcde", 9, "fgh", 1, 0, "abcdefgh", nullptr},
      {"", 1, "", 1, 0, "", nullptr},
      {"", 1, "x", 0, 0, "", nullptr},
      {"ab", 3, "", 1, 0, "ab", nullptr},
      {"ab", 3, "c", 1, ERANGE, "", "need_size=4 buf_size=3"},
  };
  for (const auto &r : rows) CheckPut(str_safecat_imp, r);
}

TEST(StrBound, AppendWrappers) {
  char buf[8] = "ab";
  EXPECT_EQ(str_safecat(buf, sizeof buf, "cd"), 0);
  EXPECT_EQ(str_safecat_chr(buf, sizeof buf, '/'), 0);
  EXPECT_STREQ(buf, "abcd/");
  // Five of the seven usable bytes are taken, so "xyz" is cut to "xy" and the buffer is full for
  // the next check.
  EXPECT_EQ(str_safecat2(buf, sizeof buf, "xyz"), 0);
  EXPECT_STREQ(buf, "abcd/xy");
  Captured([&] { EXPECT_EQ(str_safecat_chr(buf, sizeof buf, 'z'), ERANGE); });
  EXPECT_STREQ(buf, "");
  // Appending a text to itself.
  char twice[16] = "abc";
  // The append overwrites the NUL that ends its own source, so the source length has to be fixed
  // before copying: 3 + 3 + 1 = 7 bytes of 16.
  EXPECT_EQ(str_safecat(twice, sizeof twice, twice), 0);
  EXPECT_STREQ(twice, "abcabc");
}

TEST(StrBound, HeadIsShortAndSingleLine) {
  char head[STR_HEAD_SIZE];
  EXPECT_STREQ(str_get_head("line1\r\nline2", head), "line1line2");
  std::string longer(100, 'a');
  EXPECT_EQ(strlen(str_get_head(longer.c_str(), head)), 31u);
  // CR and LF count toward the 31 bytes taken, then are removed.
  std::string nl = "\n\n" + std::string(40, 'b');
  EXPECT_EQ(strlen(str_get_head(nl.c_str(), head)), 29u);
  std::string log = Captured([&] {
    // Four bytes are too few for the source, which forces the report carrying the head. Its 31
    // bytes are x, LF, y, CR and 27 of the z's.
    char small[4];
    str_safecopy(small, sizeof small, ("x\ny\r" + std::string(60, 'z')).c_str());
  });
  size_t at = log.find("head=[");
  ASSERT_NE(at, std::string::npos) << log;
  std::string shown = log.substr(at + 6, log.find(']', at) - at - 6);
  EXPECT_EQ(shown, "xy" + std::string(27, 'z'));  // 31 bytes taken, CR and LF dropped
}

TEST(StrBound, FormatTable) {
  // The rows store only the pointer from c_str(), so this string must outlive them and stay
  // unchanged.
  const std::string hundred(100, 'h');
  // On overflow the strict form empties the buffer but returns the full length the text would have
  // had, 100; the truncating form returns what it stored, 9.
  const struct { size_t size; const char *arg; int strict; int want; const char *text; bool log; } rows[] = {
      {10, hundred.c_str(), 0, 9, "hhhhhhhhh", false},
      {10, hundred.c_str(), 1, 100, "", true},
      {6, "abcde", 1, 5, "abcde", false},  // exactly size bytes with the NUL
      {5, "abcde", 1, 5, "", true},        // one more
      {5, "abcde", 0, 4, "abcd", false},
      {1, "", 1, 0, "", false},
  };
  for (const auto &r : rows) {
    char buf[128];
    memset(buf, 'x', sizeof buf);
    int got = 0;
    std::string log = Captured([&] {
      got = r.strict ? str_sprintf_s(buf, r.size, "%s", r.arg) : str_sprintf_s2(buf, r.size, "%s", r.arg);
    });
    EXPECT_EQ(got, r.want) << r.size << " " << r.arg;
    EXPECT_STREQ(buf, r.text);
    EXPECT_EQ(buf[r.size], 'x');
    if (r.log) {
      // The report shows the format unexpanded, hence the literal %s. For the 100-character row
      // the sizes read need_size=101 buf_size=10.
      std::string want = "need_size=" + std::to_string(strlen(r.arg) + 1) + " buf_size=" + std::to_string(r.size) +
                         " fmt=[%s]";
      EXPECT_NE(log.find(want), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("need_size"), std::string::npos) << log;
    }
  }
}

TEST(StrBound, FormatFailureEmptiesAndLogs) {
  // A wide character that the C locale cannot convert makes the formatter fail.
  const wchar_t bad[] = {0x4e2d, 0};
  char buf[16] = "old";
  int got = 0;
  // A conversion error is not a truncation: even the truncating form returns a negative value and
  // drops the old text.
  std::string log = Captured([&] { got = str_sprintf_s2(buf, sizeof buf, "%ls", bad); });
  EXPECT_LT(got, 0);
  EXPECT_STREQ(buf, "");
  EXPECT_NE(log.find("buf_size=16 fmt=[%ls] eno=["), std::string::npos) << log;
  // The failed call above emptied the buffer; the append needs a text whose survival can be
  // checked.
  strcpy(buf, "old");
  Captured([&] { got = strcat_printf2(buf, sizeof buf, "%ls", bad); });
  EXPECT_EQ(got, -1);
  EXPECT_STREQ(buf, "old");
}

TEST(StrBound, FormattedAppend) {
  char buf[10] = "abc";
  // The result is the new total length, 3 + 2 = 5, not the number of characters added.
  EXPECT_EQ(strcat_printf(buf, sizeof buf, "%d", 42), 5);
  EXPECT_STREQ(buf, "abc42");
  // Full to size-1: strict append fails and keeps the text.
  char full[6] = "abcde";
  Captured([&] { EXPECT_EQ(strcat_printf(full, sizeof full, "%c", 'x'), -1); });
  EXPECT_STREQ(full, "abcde");
  // A strict append that does not fit keeps the old text.
  std::string log = Captured([&] { EXPECT_EQ(strcat_printf(buf, sizeof buf, "%s", "toolong"), -1); });
  EXPECT_STREQ(buf, "abc42");
  // The sizes describe the free tail, not the whole buffer: "toolong" needs 7 + 1 = 8 bytes, and
  // 10 - 5 = 5 are left.
  EXPECT_NE(log.find("need_size=8 buf_size=5 fmt=[%s]"), std::string::npos) << log;
  // The truncating form keeps what fits and returns the new total length, size-1.
  EXPECT_EQ(strcat_printf2(buf, sizeof buf, "%s", std::string(100, 'z').c_str()), 9);
  EXPECT_STREQ(buf, "abc42zzzz");
  char empty[4] = "";
  EXPECT_EQ(strcat_printf(empty, sizeof empty, "%s", ""), 0);
}

TEST(StrBoundDeath, ArgumentChecksEndTheProcess) {
  // In this style the child process re-executes the test binary and runs just the death test,
  // instead of continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char buf[4] = "abc";
  EXPECT_DEATH(str_safecopy(nullptr, 4, "a"), "expr\\[_Expr_val\\]: \\(dest\\) != NULL && \\(size\\) > 0");
  EXPECT_DEATH(str_safecopy(buf, 0, "a"), "\\(dest\\) != NULL && \\(size\\) > 0");
  EXPECT_DEATH(str_safecat(buf, 4, nullptr), "expr\\[_Expr_val\\]: \\(src\\) != NULL");
  EXPECT_DEATH(str_sprintf_s(buf, 0, "x"), "\\(dest\\) != NULL && \\(size\\) > 0");
  // No NUL lies within the given size, so the append has no end to write at and must stop the
  // process.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_DEATH(str_safecat(unterminated, 4, "x"), "String is not null terminated");
}

TEST(StrBoundAlloc, HelpersReturnBlocks) {
  auto *p = static_cast<unsigned char *>(safe_malloc(64));
  // The block is expected to arrive zeroed, which plain malloc does not promise.
  for (int i = 0; i < 64; i++) EXPECT_EQ(p[i], 0);
  // The block may move, so the old pointer is replaced and only the returned one is freed.
  p = static_cast<unsigned char *>(safe_realloc(p, 128));
  os_free(p);
  auto *z = static_cast<int *>(safe_calloc(8, sizeof(int)));
  EXPECT_EQ(z[7], 0);
  os_free(z);
  char *s = safe_strdup("text");
  EXPECT_STREQ(s, "text");
  os_free(s);
  char *out = nullptr;
  // Returns the length without the NUL and hands the caller a new block to release with os_free.
  EXPECT_EQ(safe_asprintf(&out, "%s-%d", "a", 7), 3);
  EXPECT_STREQ(out, "a-7");
  os_free(out);
}

// Matches the allocator hook's signature and simulates exhausted memory for every size.
void *fail_malloc(size_t) { return nullptr; }

TEST(StrBoundAllocDeath, FailureBailsOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(safe_strdup(nullptr), testing::ExitedWithCode(1),
              "safe_strdup called with NULL which would have crashed strdup. Bailing out");
  // The hook is replaced inside the statement, which runs in the child process, so the parent
  // keeps its allocator and nothing has to be restored.
  EXPECT_EXIT(
      {
        pl_malloc_init(fail_malloc, _realloc, _free);
        safe_malloc(100);
      },
      testing::ExitedWithCode(1), "Failed to malloc 100 bytes of memory: .*Bailing out");
  // No failing hook is installed here: the request for 65536 * 65536 = 2^32 bytes must itself be
  // refused, and the message prints both factors.
  EXPECT_EXIT(safe_calloc(0x10000, 0x10000), testing::ExitedWithCode(1),
              "Failed to calloc 65536-65536 bytes of memory: .*Bailing out");
}

}  // namespace
