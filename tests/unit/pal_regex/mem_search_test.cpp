// Byte search: exact, masked and hexadecimal patterns, at the edges of the
// data, empty and over-long patterns, and no read past the last data byte.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "libpal/regex/mem_search.h"

namespace {

// Offset of a result inside data, -1 for NULL.
long Off(const void *data, const void *hit) {
  return hit == nullptr ? -1 : static_cast<const char *>(hit) - static_cast<const char *>(data);
}

// Copies bytes to the very end of a readable page that is followed by an
// unreadable one, so any read past the last byte faults.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::string &bytes) {
    page_ = (size_t)sysconf(_SC_PAGESIZE);
    base_ = static_cast<char *>(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(base_, MAP_FAILED);
    EXPECT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
    data_ = base_ + page_ - bytes.size();
    memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedBytes() { munmap(base_, 2 * page_); }
  const char *data() const { return data_; }

 private:
  size_t page_ = 0;
  char *base_ = nullptr;
  char *data_ = nullptr;
};

struct Row {
  std::string data, pattern;
  long expect;  // offset of the first occurrence, -1 for none
};

const Row kExact[] = {
    {"abcdef", "abc", 0},         // at the start
    {"abcdef", "def", 3},         // at the very end
    {"abcdef", "f", 5},
    {"abcdef", "cd", 2},
    {"abcdef", "abcdef", 0},      // the whole data
    {"abcdef", "abcdeg", -1},
    {"abcdef", "abcdefg", -1},    // longer than the data
    {"abcdef", "x", -1},
    {"abcabd", "abd", 3},
    {"aaaaab", "aab", 3},
    {"abab", "ab", 0},            // the first of several
    {"xyzxyz", "zx", 2},
    {std::string("a\0b\0c", 5), std::string("\0c", 2), 3},  // binary bytes
    {std::string("\xff\x80\x00", 3), std::string("\x80\x00", 2), 1},
    {"", "a", -1},
};

TEST(MemSearch, Exact) {
  for (const Row &r : kExact) {
    GuardedBytes g(r.data);
    EXPECT_EQ(Off(g.data(), mem_search(g.data(), r.data.size(), r.pattern.data(), r.pattern.size())), r.expect)
        << "data [" << r.data << "] pattern [" << r.pattern << "]";
    EXPECT_EQ(Off(g.data(), mem_search_quick(g.data(), r.data.size(), r.pattern.data(), r.pattern.size())), r.expect);
    EXPECT_EQ(Off(g.data(), mem_search_naive(g.data(), r.data.size(), r.pattern.data(), r.pattern.size())), r.expect);
    EXPECT_EQ(Off(g.data(), mem_search_mask(g.data(), r.data.size(), r.pattern.data(), r.pattern.size(), nullptr)),
              r.expect);
  }
}

TEST(MemSearch, EmptyPattern) {
  const char d[] = "abc";
  EXPECT_EQ(mem_search(d, 3, "", 0), nullptr);
  EXPECT_EQ(mem_search_str(d, 3, ""), nullptr);
  EXPECT_EQ(mem_search_quick(d, 3, "", 0), d);  // the bare search finds it at the start
  EXPECT_EQ(mem_search_naive(d, 3, "", 0), d);
  EXPECT_EQ(mem_search(d, 0, "", 0), nullptr);
}

TEST(MemSearch, NullArguments) {
  const char d[] = "abc";
  EXPECT_EQ(mem_search(nullptr, 3, "a", 1), nullptr);
  EXPECT_EQ(mem_search(d, 3, nullptr, 1), nullptr);
  EXPECT_EQ(mem_search_str(d, 3, nullptr), nullptr);
  EXPECT_EQ(mem_search_mask(nullptr, 3, "a", 1, "?"), nullptr);
  EXPECT_EQ(mem_search_hex(nullptr, 3, "61"), nullptr);
  EXPECT_EQ(mem_search_hex(d, 3, nullptr), nullptr);
}

TEST(MemSearch, Str) {
  GuardedBytes g("key=value;end");
  EXPECT_EQ(Off(g.data(), mem_search_str(g.data(), 13, "value")), 4);
  EXPECT_EQ(Off(g.data(), mem_search_str(g.data(), 13, "end")), 10);
  EXPECT_EQ(Off(g.data(), mem_search_str(g.data(), 13, "end;")), -1);
  EXPECT_EQ(Off(g.data(), mem_search_str(g.data(), 3, "value")), -1);  // only n bytes are searched
}

// Against the standard library's search over random data from a small
// alphabet, where partial matches and skips are frequent.
TEST(MemSearch, AgreesWithStdSearch) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 20000; round++) {
    size_t n = rng() % 40, m = 1 + rng() % 6;
    std::string d, p;
    for (size_t i = 0; i < n; i++) d += (char)('a' + rng() % 3);
    for (size_t i = 0; i < m; i++) p += (char)('a' + rng() % 3);
    auto it = std::search(d.begin(), d.end(), p.begin(), p.end());
    long want = it == d.end() ? -1 : it - d.begin();
    if (m > n) want = -1;
    ASSERT_EQ(Off(d.data(), mem_search(d.data(), n, p.data(), m)), want) << d << " / " << p;
    ASSERT_EQ(Off(d.data(), mem_search_naive(d.data(), n, p.data(), m)), want) << d << " / " << p;
  }
}

struct MaskRow {
  std::string data, pattern;
  const char *mask;
  long expect;
};

TEST(MemSearch, Mask) {
  const MaskRow rows[] = {
      {"aab", "ab", "__", 1},
      {"aab", "ab", nullptr, 1},
      {"axc", "abc", "_?_", 0},
      {"xxaxc", "abc", "_?_", 2},
      {"xxaxd", "abc", "_?_", -1},
      {"zbc", "abc", "?__", 0},       // wildcard first
      {"abz", "abc", "__?", 0},       // wildcard last, at the very end
      {"qq", "ab", "??", 0},          // all wildcards
      {"q", "ab", "??", -1},          // still longer than the data
      {"ab", "ab", "_", -1},          // a mask shorter than the pattern
      {"ab", "ab", "", -1},
      {"a?b", "a?b", "___", 0},       // '?' in the pattern itself is a plain byte
      {"axb", "a?b", "___", -1},
  };
  for (const MaskRow &r : rows) {
    GuardedBytes g(r.data);
    EXPECT_EQ(Off(g.data(), mem_search_mask(g.data(), r.data.size(), r.pattern.data(), r.pattern.size(), r.mask)),
              r.expect)
        << "data [" << r.data << "] pattern [" << r.pattern << "] mask [" << (r.mask ? r.mask : "NULL") << "]";
  }
}

TEST(MemSearch, MaskNeedNotBeTerminated) {
  GuardedBytes mask("?_");  // two mask bytes with nothing readable after them
  GuardedBytes data("xxzb");
  EXPECT_EQ(Off(data.data(), mem_search_mask(data.data(), 4, "ab", 2, mask.data())), 2);
}

struct HexRow {
  std::string data;
  const char *text;
  long expect;
};

TEST(MemSearch, Hex) {
  const HexRow rows[] = {
      {"xxAzC", "41 ?? 43", 2},       // A, any byte, C
      {"xxAzCyy", "41??43", 2},
      {"AC", "41 ?? 43", -1},
      {"AzzC", "41 ?? ?? 43", 0},
      {"AzC", "41?43", 0},            // a single '?' is one byte too
      {"AzzC", "41???43", 0},         // "??" then '?'
      {"AzzC", "41 ? ? 43", 0},       // blanks part two single wildcards
      {"Az", "41??", 0},              // wildcard at the very end
      {"zA", "??41", 0},
      {"..ABC", "414243", 2},
      {"..ABC", "4142", 2},
      {"..abc", "6A", -1},
      {"..jk", "6a6B", 2},            // digits of either case
      {std::string("\x00\xff", 2), "00ff", 0},
      {std::string("\x00\xff", 2), "?? ff", 0},
      {"abc", "", -1},                // nothing to find
      {"abc", "414", -1},             // odd number of digits
      {"abc", "61 62", -1},           // blanks only in wildcard patterns
      {"abc", "6g", -1},              // not a digit
      {"abc", "61 ?? 6", -1},         // ends inside a byte
      {"abc", "61 ?? x", -1},         // stray character
      {"abc", "6 1??", 0},            // the two digits of a byte may be apart
  };
  for (const HexRow &r : rows) {
    GuardedBytes g(r.data);
    EXPECT_EQ(Off(g.data(), mem_search_hex(g.data(), r.data.size(), r.text)), r.expect)
        << "data [" << r.data << "] text [" << r.text << "]";
  }
}

}  // namespace
