// Literal fast paths: what a pattern reveals about its matches, ASCII
// folding, and the one- and many-needle searches against a plain scan.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "libpal/regex/re_literal.h"

namespace {

// Holds the literal fast paths of the regex code to their results in three ways. A table gives,
// for each pattern, what re_literal_analyse must report; the folding is checked byte by byte;
// random searches are compared with Naive, a brute-force scan that is the reference for both
// re_multi_search and re_lit_search. The random source has a fixed seed, so a failing round comes
// back in the next run.
struct Analysis {
  const char *pattern;
  bool extended;
  bool exact;
  // The longest run of plain text required of a match, the first one on a tie: foo[0-9]+bar gives
  // foo, ab?cdef gives cdef. Empty where no single run is certain.
  const char *must;
  // Filled only when each branch is plain text: re|alt gives both words, re|a.t and the empty
  // branch of re| give none.
  std::vector<std::string> alts;
};

const Analysis kAnalyses[] = {
    {"needle", true, true, "needle", {}},
    {"a+b", false, true, "a+b", {}},  // + is plain in the basic syntax
    {"a+b", true, false, "a", {}},
    {"foo[0-9]+bar", true, false, "foo", {}},
    {"x*needle", true, false, "needle", {}},
    {"ab?cdef", true, false, "cdef", {}},
    {"a\\.bcd", true, false, "a.bcd", {}},
    {"^abc$", true, false, "abc", {}},
    {"(abc)*xy", true, false, "xy", {}},
    {"\\(abc\\)*xy", false, false, "xy", {}},
    {"ab{2,3}cd", true, false, "cd", {}},
    {"ab\\{2\\}cd", false, false, "cd", {}},
    {"\\bword\\b", true, false, "word", {}},
    {"re|alt", true, false, "", {"re", "alt"}},
    {"re|a.t", true, false, "", {}},
    {"re|", true, false, "", {}},
    {"a\\|b", false, false, "", {}},
    {"[abc", true, false, "", {}},
    {"[]x]yz", true, false, "yz", {}},
    {"[[:alpha:]]yz", true, false, "yz", {}},
};

TEST(ReLiteral, WhatPatternsReveal) {
  for (const Analysis &a : kAnalyses) {
    re_literal_info info = re_literal_analyse(a.pattern, a.extended);
    EXPECT_EQ(info.exact, a.exact) << a.pattern;
    EXPECT_EQ(info.must, a.must) << a.pattern;
    EXPECT_EQ(info.alts, a.alts) << a.pattern;
  }
}

TEST(ReLiteral, FoldingTouchesOnlyAsciiCapitals) {
  std::string all;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 256; c++) all += (char)c;
  // Dropping 0 to 8 leading bytes moves each value to other places in a block and gives lengths
  // from 768 down to 760, so tails of several sizes are folded too.
  for (size_t off = 0; off < 9; off++) {
    std::string in = all.substr(off), out(in.size(), '?');
    re_fold_lower(out.data(), in.data(), in.size());
    for (size_t i = 0; i < in.size(); i++) {
      unsigned char c = (unsigned char)in[i];
      unsigned char want = (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c;
      ASSERT_EQ((unsigned char)out[i], want) << "byte " << (int)c;
    }
  }
}

// The first start of any needle by trying every position.
const char *Naive(const std::string &hay, const std::vector<std::string> &needles) {
  // Position hay.size() is still legal for compare, one more would throw. The result points into
  // hay, so callers subtract the data() of that same string.
  for (size_t i = 0; i <= hay.size(); i++)
    for (const auto &n : needles)
      if (hay.compare(i, n.size(), n) == 0 && i + n.size() <= hay.size()) return hay.data() + i;
  return nullptr;
}

TEST(ReLiteral, SearchesAgreeWithAPlainScan) {
  std::mt19937 rnd(11);
  auto text = [&](size_t n, const char *alphabet) {
    std::string s;
    size_t k = strlen(alphabet);
    for (size_t i = 0; i < n; i++) s += alphabet[rnd() % k];
    return s;
  };
  for (int round = 0; round < 300; round++) {
    std::string hay = text(rnd() % 300, "abcab\n");
    size_t count = round % 3 == 0 ? 1 : round % 3 == 1 ? 3 : 40;
    std::vector<std::string> needles;
    for (size_t k = 0; k < count; k++) needles.push_back(text(1 + rnd() % 4, "abc"));
    re_multi_search multi(needles);
    // successive searches from after each hit, as the scanners make them
    const char *p = hay.data(), *end = hay.data() + hay.size();
    for (;;) {
      // The reference searches a copy, so the two hits are compared as offsets, not as pointers.
      std::string rest(p, end);
      const char *want = Naive(rest, needles);
      const char *got = multi.find(p, (size_t)(end - p));
      ASSERT_EQ(got ? got - p : -1, want ? want - rest.data() : -1) << "round " << round;
      if (!got) break;
      // One byte on, not past the needle, so that overlapping hits are met as well.
      p = got + 1;
    }
    if (count == 1) {
      re_lit_search one(needles[0]);
      const char *want = Naive(hay, needles);
      const char *got = one.find(hay.data(), hay.size());
      EXPECT_EQ(got ? got - hay.data() : -1, want ? want - hay.data() : -1);
    }
  }
}

}  // namespace
