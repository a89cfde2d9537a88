// Wildcard patterns and pattern lists: '*', '?', classes, quoting, case
// folding, empty patterns and texts, and the debug lines of a failed match.
#include <fnmatch.h>

#include <gtest/gtest.h>

#include <string>

#include "libpal/regex/str_glob.h"
#include "common/log_hook.h"

namespace {

// Checks the wildcard matcher in several ways: tables of chosen cases for single patterns and for
// lists split at '|', null arguments, a comparison with the C library's fnmatch over every short
// string of a small alphabet, and the debug lines of failed matches. The table loops use EXPECT
// and print the row, so one bad row does not hide the others. The debug cases each have a LogHook
// in a scope of their own, and Logged searches what it collected.
struct Row {
  const char *pattern, *text;
  bool icase, expect;
};

TEST(Glob, Table) {
  // Some rows need a retry after a star: for "*abd" on "abcabd" the first try matches "ab", fails
  // at 'c', and the star must take more until "abd" fits at offset 3. The long run of a's has no
  // 'b', so a matcher that retried every earlier star would go through a huge number of splits. A
  // ']' directly after '[' or "[!" is a member, which leaves "[!]" unclosed and therefore literal.
  // In "[]-a]" the range runs from 0x5d to 0x61 and so takes in '^', 0x5e.
  const Row rows[] = {
      // stars
      {"*.ini", "x.ini", false, true},
      {"*.ini", "X.INI", true, true},
      {"*.ini", "X.INI", false, false},
      {"*.ini", "x.ini.bak", false, false},
      {"*.ini", "x.ini.bak", true, false},
      {"*", "", false, true},
      {"*", "anything at all", false, true},
      {"**", "", false, true},
      {"*x", "", false, false},
      {"a*", "a", false, true},
      {"ab*", "ab", false, true},
      {"a*b*c", "aXbXc", false, true},
      {"a*b*c", "abc", false, true},
      {"a*b*c", "aXbXd", false, false},
      {"*abd", "abcabd", false, true},
      {"*a*b", "xaxxb", false, true},
      {"*a*b", "xaxxbx", false, false},
      {"*.*", "file.tar.gz", false, true},
      {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, false},
      {"*", ".hidden", false, true},      // a leading dot is ordinary
      {"a*c", "a/b/c", false, true},      // so is '/'
      // question marks
      {"a?c", "abc", false, true},
      {"a?c", "ac", false, false},
      {"?", "", false, false},
      {"?", "x", false, true},
      {"*?", "", false, false},
      {"*?", "a", false, true},
      {"??", "a", false, false},
      // classes
      {"[!0-9]x", "ax", false, true},
      {"[!0-9]x", "1x", false, false},
      {"[]]x", "]x", false, true},
      {"[]]x", "ax", false, false},
      {"[!]]", "x", false, true},
      {"[!]]", "]", false, false},
      {"[a-c]", "b", false, true},
      {"[a-c]", "d", false, false},
      {"[a-c]", "B", false, false},
      {"[a-c]", "B", true, true},
      {"[A-C]", "b", true, true},
      {"[abc]", "c", false, true},
      {"[a-]", "-", false, true},     // '-' before ']' is a member
      {"[a-]", "b", false, false},
      {"[]-a]", "^", false, true},    // the range ']'..'a'
      {"[!a]", "b", false, true},
      {"[!a]", "a", false, false},
      {"a[bc]", "a", false, false},   // a class never matches the end
      {"[a-c][0-9]", "b7", false, true},
      {"[\x80-\xff]", "\xe4", false, true},  // bytes compare unsigned
      {"[a-z]", "\xe4", false, false},
      // unclosed classes: the '[' is a plain character
      {"a[b", "a[b", false, true},
      {"a[b", "ab", false, false},
      {"[abc", "[abc", false, true},
      {"[!]", "[!]", false, true},
      {"[", "[", false, true},
      {"*[", "x[", false, true},
      // quoting
      {"a\\*b", "a*b", false, true},
      {"a\\*b", "axb", false, false},
      {"\\?", "?", false, true},
      {"\\?", "x", false, false},
      {"\\[a]", "[a]", false, true},
      {"\\[a]", "a", false, false},
      {"\\\\", "\\", false, true},
      {"a\\", "a\\", false, true},    // a '\' that ends the pattern is itself
      {"a\\", "a", false, false},
      {"\\A", "a", true, true},
      // plain characters and case folding (only the ASCII letters fold)
      {"abc", "abc", false, true},
      {"abc", "ABC", true, true},
      {"abc", "abcd", false, false},
      {"abcd", "abc", false, false},
      {"\xc4", "\xe4", true, false},
      {"\xe4*", "\xe4x", false, true},
      // empty pattern and text
      {"", "", false, true},
      {"", "x", false, false},
      {"x", "", false, false},
  };
  for (const Row &r : rows)
    EXPECT_EQ(pl_glob_match(r.pattern, r.text, r.icase, false), r.expect)
        << "pattern [" << r.pattern << "] text [" << r.text << "] icase " << r.icase;
}

// Null on either side is simply no match, even for "*", which matches the empty text.
TEST(Glob, NullMatchesNothing) {
  EXPECT_FALSE(pl_glob_match(nullptr, "x", false, false));
  EXPECT_FALSE(pl_glob_match("*", nullptr, false, false));
  EXPECT_FALSE(pl_glob_match_list(nullptr, "*"));
  EXPECT_FALSE(pl_glob_match_list("x", nullptr));
  EXPECT_FALSE(pl_glob_match_list_icase(nullptr, nullptr));
}

struct ListRow {
  // Text comes first here, the reverse of Row, following the argument order of the list functions.
  const char *text, *patterns;
  bool icase, expect;
};

TEST(GlobList, Table) {
  // The list is cut at each '|' before matching: "a||b" gives "a", an empty item and "b", while
  // "[|]" gives "[" and "]". The first of these is an unclosed class, hence a literal that matches
  // the text "[" but not "|". An empty list counts as one empty item, so it matches the empty
  // text.
  const ListRow rows[] = {
      {"a.cfg", "*.ini|*.qxi|*.inf|*.cfg|*.dat", false, true},
      {"A.CFG", "*.ini|*.qxi|*.inf|*.cfg|*.dat", true, true},
      {"A.CFG", "*.ini|*.qxi|*.inf|*.cfg|*.dat", false, false},
      {"a.txt", "*.ini|*.qxi|*.inf|*.cfg|*.dat", true, false},
      {"x.dat", "*.ini|*.qxi|*.inf|*.cfg|*.dat", false, true},
      {"b", "a|b", false, true},
      {"c", "a|b", false, false},
      {"ab", "a|b", false, false},  // each item matches the whole text
      {"", "a||b", false, true},    // an empty item matches only an empty text
      {"x", "a||b", false, false},
      {"", "|", false, true},
      {"", "a|", false, true},
      {"", "", false, true},
      {"x", "", false, false},
      {"[|]", "[|]", false, false}, // '|' always separates, even inside brackets
      {"|", "[|]", false, false},
      {"[", "[|]", false, true},
  };
  for (const ListRow &r : rows)
    EXPECT_EQ(pl_glob_match_list_imp(r.text, r.patterns, r.icase, false), r.expect)
        << "text [" << r.text << "] patterns [" << r.patterns << "] icase " << r.icase;
}

TEST(GlobList, Wrappers) {
  LogHook quiet;  // the debug forms log their failures
  EXPECT_TRUE(pl_glob_match_list("x.log", "*.txt|*.log"));
  EXPECT_FALSE(pl_glob_match_list("X.LOG", "*.txt|*.log"));
  EXPECT_TRUE(pl_glob_match_list_icase("X.LOG", "*.txt|*.log"));
  EXPECT_TRUE(pl_glob_match_list_dbg("x.log", "*.txt|*.log"));
  EXPECT_FALSE(pl_glob_match_list_dbg("X.LOG", "*.txt|*.log"));
  EXPECT_TRUE(pl_glob_match_list_icase_dbg("X.LOG", "*.txt|*.log"));
}

// Over an alphabet without '\', '-' and '^' (where the C library's matcher
// has extensions), both matchers must agree on every small case.
TEST(Glob, AgreesWithSystemMatcher) {
  const char pat_chars[] = "ab*?[]!";
  const char text_chars[] = "ab[]!";
  // Writes code as a k-digit number in the base of the alphabet, lowest digit first, so that codes
  // 0 to base^k - 1 give every string of length k exactly once. With "ab[]!", k = 2 and code 7, 7
  // % 5 picks '[' and 7 / 5 = 1 picks 'b', giving "[b".
  auto make = [](const char *alphabet, unsigned k, unsigned code) {
    std::string s;
    unsigned base = (unsigned)strlen(alphabet);
    for (unsigned i = 0; i < k; i++, code /= base) s += alphabet[code % base];
    return s;
  };
  int checked = 0;
  for (unsigned plen = 0; plen <= 4; plen++) {
    unsigned pn = 1;
    // 7 is the length of pat_chars and must change with it, or strings are left out or repeated.
    for (unsigned i = 0; i < plen; i++) pn *= 7;
    for (unsigned pc = 0; pc < pn; pc++) {
      std::string p = make(pat_chars, plen, pc);
      for (unsigned tlen = 0; tlen <= 3; tlen++) {
        unsigned tn = 1;
        // In the same way, 5 is the length of text_chars.
        for (unsigned i = 0; i < tlen; i++) tn *= 5;
        for (unsigned tc = 0; tc < tn; tc++) {
          std::string t = make(text_chars, tlen, tc);
          // fnmatch returns 0 for a match and something else otherwise.
          bool want = fnmatch(p.c_str(), t.c_str(), 0) == 0;
          // Stops at the first disagreement, as one wrong rule could fail thousands of cases.
          ASSERT_EQ(pl_glob_match(p.c_str(), t.c_str(), false, false), want)
              << "pattern [" << p << "] text [" << t << "]";
          checked++;
        }
      }
    }
  }
  // Guards against loops that run empty. The full count is 2801 patterns (1 + 7 + 49 + 343 + 2401)
  // times 156 texts (1 + 5 + 25 + 125), which is 436956.
  EXPECT_GT(checked, 100000);
}

// True if some collected line has the debug level, the tag "pal" and exactly this text; other
// lines may stand around it.
bool Logged(const LogHook &h, const std::string &text) {
  for (auto &l : h.calls())
    if (l.flags == LOG_LV_DBG && l.tag == "pal" && l.text == text) return true;
  return false;
}

TEST(Glob, DebugLines) {
  {
    LogHook h;
    // The 'a' uses up the text, so '?' meets its end, which it may not match.
    EXPECT_FALSE(pl_glob_match("a?", "a", false, true));
    EXPECT_TRUE(Logged(h, "Wildcard: anything but nul"));
  }
  {
    LogHook h;
    EXPECT_FALSE(pl_glob_match("a[bc]", "a", false, true));
    EXPECT_TRUE(Logged(h, "Character class: No possible match"));
  }
  {
    LogHook h;
    EXPECT_FALSE(pl_glob_match("ab", "ax", false, true));
    // d is the pattern character and c the text character where the match failed; back_pat is 0
    // because no star came before to go back to.
    EXPECT_TRUE(Logged(h, "d=[b] c=[x] back_pat=0 return false"));
  }
  {
    LogHook h;  // the end of the text shows as nothing
    EXPECT_FALSE(pl_glob_match("*x", "ab", false, true));
    // With a star passed, back_pat is 1: the star takes more text after each mismatch, and the
    // match fails only once 'x' is held against the end.
    EXPECT_TRUE(Logged(h, "d=[x] c=[] back_pat=1 return false"));
  }
  {
    LogHook h;
    EXPECT_FALSE(pl_glob_match_list_dbg("ax", "ab"));
    EXPECT_TRUE(Logged(h, "d=[b] c=[x] back_pat=0 return false"));
  }
  {
    LogHook h;  // no debug, no lines; a match logs nothing either way
    EXPECT_FALSE(pl_glob_match("ab", "ax", false, false));
    // Three items that fail in different places: at a plain character after a match, at the very
    // first character, and at a class.
    EXPECT_FALSE(pl_glob_match_list("ax", "ab|b?|a[b]"));
    EXPECT_TRUE(pl_glob_match("a*", "ax", false, true));
    // Covers all three calls above, the last of which had debugging on but matched.
    EXPECT_TRUE(h.calls().empty());
  }
}

}  // namespace
