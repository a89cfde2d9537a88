// Regular-expression helpers: matching with and without case, bad patterns
// and their log lines, and replace-all with anchors, empty matches and
// sub-expressions.
#include <cerrno>

#include <gtest/gtest.h>

#include <string>

#include "libpal/memory/os_malloc.h"
#include "libpal/regex/regex_ex.h"
#include "common/log_hook.h"

namespace {

// Drives the regex wrappers from tables of text, pattern and expected result, then covers bad
// patterns and null arguments. Each match row goes through the direct calls and through a compiled
// pattern, which must all agree. The replace rows go through cns_reg, whose result the caller owns
// and releases with os_free. Where a failure should be reported, or should stay silent, a LogHook
// collects the log calls for inspection.
struct MatchRow {
  const char *text, *pattern;
  bool icase, expect;
};

TEST(Regmatch, Table) {
  const MatchRow rows[] = {
      {"abc123", "[0-9]+$", false, true},
      {"abc123x", "[0-9]+$", false, false},
      {"abc", "b", false, true},        // anywhere in the text
      {"abc", "^b", false, false},
      {"hotdog", "cat|dog", false, true},
      {"hotdog", "^(cat|dog)$", false, false},
      {"ABC", "abc", false, false},
      {"ABC", "abc", true, true},
      {"ABC", "a[a-c]+", true, true},
      {"aaa", "a{3}", false, true},
      {"aa", "a{3}", false, false},
      {"x+y", "x\\+y", false, true},
      {"", "^$", false, true},
      {"", "a", false, false},
      {"line1\nline2", "line2", false, true},
  };
  for (const MatchRow &r : rows) {
    // The pattern comes first here, while regmatch and regmatch_icase take the text first. All are
    // plain character pointers, so the compiler does not notice a swap.
    EXPECT_EQ(regmatch_imp(r.pattern, r.text, r.icase), r.expect) << r.text << " ~ " << r.pattern;
    EXPECT_EQ(r.icase ? regmatch_icase(r.text, r.pattern) : regmatch(r.text, r.pattern), r.expect);
    regmatch_re_t *re = regmatch_compile(r.pattern, r.icase);
    ASSERT_NE(re, nullptr) << r.pattern;
    EXPECT_EQ(regmatch_exec(re, r.text), r.expect) << "compiled: " << r.text << " ~ " << r.pattern;
    // The second run on the same compiled pattern shows that a match leaves nothing behind that
    // changes the next one.
    EXPECT_EQ(regmatch_exec(re, r.text), r.expect) << "reused: " << r.text << " ~ " << r.pattern;
    regmatch_free(re);
  }
}

TEST(RegmatchCompile, BadPatternGivesNullSilently) {
  LogHook h;
  EXPECT_EQ(regmatch_compile("(a|b", false), nullptr);
  EXPECT_EQ(regmatch_compile(nullptr, true), nullptr);
  EXPECT_TRUE(h.calls().empty());
  // A null compiled pattern matches nothing and may be freed, so the result of a failed compile
  // can be passed on unchecked.
  EXPECT_FALSE(regmatch_exec(nullptr, "abc"));
  regmatch_free(nullptr);
}

TEST(Regmatch, BadPatternLoggedAsRegcomp) {
  for (const char *bad : {"(", "[a", "a{2,1}", "(a|b"}) {
    LogHook h;
    // Any value other than EINVAL serves here: the log entry must carry EINVAL while the caller
    // finds its own ENOENT again.
    errno = ENOENT;
    EXPECT_FALSE(regmatch("abc", bad)) << bad;
    EXPECT_FALSE(regmatch_icase("abc", bad)) << bad;
    EXPECT_EQ(errno, ENOENT) << "the caller's errno is kept";
    ASSERT_EQ(h.calls().size(), 2u) << bad;
    const LogCall &l = h.calls()[0];
    EXPECT_EQ(l.flags, LOG_LV_ERR | LOG_FLAG_ERRNO);
    EXPECT_EQ(l.tag, "pal");
    // With a start position of 0, rfind can only match at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(l.text.rfind("regcomp", 0), 0u) << l.text;
    EXPECT_EQ(l.os_errno, EINVAL);
  }
}

TEST(Regmatch, NullArguments) {
  EXPECT_FALSE(regmatch(nullptr, "a"));
  EXPECT_FALSE(regmatch("a", nullptr));
  EXPECT_FALSE(regmatch_imp(nullptr, nullptr, true));
}

struct ReplaceRow {
  const char *text, *pattern, *replacement, *expect;
};

// Take abc with b* as an example: the empty match at 0 gives a dash, a is copied, b is replaced,
// the empty match right behind it is skipped, c is copied and the end gives the last dash, hence
// -a-c-.
TEST(CnsReg, Table) {
  const ReplaceRow rows[] = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"abc", "x", "y", "abc"},              // no match: a copy
      {"hello world", "o", "0", "hell0 w0rld"},
      {"aaa", "a+", "b", "b"},
      {"a1b22c333", "[0-9]+", "#", "a#b#c#"},
      {"abab", "ab", "", ""},
      {"aa", "a", "aa", "aaaa"},             // the replacement is not searched again
      {"ABC", "b", "x", "ABC"},              // case matters
      {"abc", "c$", "!", "ab!"},
      {"abc", "$", "!", "abc!"},
      {"aaa", "^a", "b", "baa"},             // '^' only at the start of the text
      {"abc", "^", ">", ">abc"},
      {"ab", "(a)", "\\1", "\\1b"},          // the replacement is literal
      {"ab", "a|b", "&", "&&"},
      {"abc", "b", "b", "abc"},              // a literal pattern replaced by itself
      {"xaay", "a+", "a+", "xa+y"},          // not so for a pattern with specials
      {"a.b", ".", ".", "..."},
      {"abc", "x*", "-", "-a-b-c-"},         // empty matches move one character on
      {"abc", "b*", "-", "-a-c-"},           // none right after a match
      {"", "x*", "-", "-"},
      {"", "a", "b", ""},
  };
  for (const ReplaceRow &r : rows) {
    char *got = cns_reg(r.text, r.pattern, r.replacement);
    ASSERT_NE(got, nullptr) << r.text << " / " << r.pattern << " / " << r.replacement;
    EXPECT_STREQ(got, r.expect) << r.text << " / " << r.pattern << " / " << r.replacement;
    // Even without a match the result is a new buffer, never the input, so freeing it is right in
    // each row.
    EXPECT_NE(got, r.text);
    os_free(got);
  }
}

TEST(CnsReg, ManyMatches) {
  std::string text, want;
  // The text has 100000 characters and 50000 matches, so the output has to grow far beyond any
  // small buffer.
  for (int i = 0; i < 50000; i++) text += "a-", want += "a+";
  char *got = cns_reg(text.c_str(), "-", "+");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got, want);
  os_free(got);
}

TEST(CnsReg, BadPattern) {
  LogHook h;
  EXPECT_EQ(cns_reg("abc", "(", "x"), nullptr);
  EXPECT_EQ(cns_reg("abc", "(", "("), nullptr);  // equal texts do not skip the check
  ASSERT_EQ(h.calls().size(), 2u);
  const LogCall &l = h.calls()[0];
  EXPECT_EQ(l.flags, LOG_LV_ERR);
  EXPECT_EQ(l.tag, "pal");
  const std::string tail = ": regex '('\n";
  // Checked first because the subtraction below would wrap on a shorter text and make substr
  // throw.
  ASSERT_GT(l.text.size(), tail.size());
  EXPECT_EQ(l.text.substr(l.text.size() - tail.size()), tail) << l.text;
}

TEST(CnsReg, NullArguments) {
  LogHook h;
  EXPECT_EQ(cns_reg(nullptr, "a", "b"), nullptr);
  EXPECT_EQ(cns_reg("a", nullptr, "b"), nullptr);
  EXPECT_EQ(cns_reg("a", "a", nullptr), nullptr);
  int asserts = 0;
  // Counts only the lines of failed checks, one for each null argument, so other log lines do not
  // disturb the total.
  for (auto &l : h.calls()) asserts += l.text.find("assert failed") != std::string::npos;
  EXPECT_EQ(asserts, 3);
}

}  // namespace
