// Editing and building texts: case, reversing, quotes, the wanted last
// character, prefixes, re-joining, allocation helpers and sorting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/capture.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_tools.h"

namespace {

// Checks functions that edit a text in place or return a newly allocated one. The in-place
// functions get writable storage, either a char array or the data of a std::string, and are mostly
// checked through the pointer they return. Allocated results go through take, which copies the
// text, releases it with os_free and turns null into "<null>", so a missing result shows up as a
// mismatch. The sorting helpers reorder the arrays they are given. Where a message is expected, an
// FdCapture is created before the call that logs it.
std::string take(char *p) {
  std::string s = p ? p : "<null>";
  os_free(p);
  return s;
}

TEST(StrEdit, CaseAndReverse) {
  std::string s = "Hello, W\xc9rld-\xe9 [@`]";
  EXPECT_STREQ(str_tolower(s.data()), "hello, w\xc9rld-\xe9 [@`]");
  // This works on the lowercased text left by the call above, and 0xC9 and 0xE9 stay unchanged
  // both ways.
  EXPECT_STREQ(str_toupper(s.data()), "HELLO, W\xc9RLD-\xe9 [@`]");
  s = "abc";
  EXPECT_STREQ(str_reverse(s.data()), "cba");
  s = "";
  EXPECT_STREQ(str_reverse(s.data()), "");
  s = "a";
  EXPECT_STREQ(str_reverse(s.data()), "a");
}

TEST(StrEdit, ReplaceInQuotes) {
  std::string s = "a b \"c d\" e \"f g\"";
  EXPECT_STREQ(str_replace_chr_in_quotes(s.data(), '"', ' ', '_'), "a b \"c_d\" e \"f_g\"");
  s = "x 'y z";  // an open quote runs to the end
  EXPECT_STREQ(str_replace_chr_in_quotes(s.data(), '\'', ' ', '+'), "x 'y+z");
}

TEST(StrEdit, AddChrNotExistTail) {
  struct {
    const char *in;
    size_t size;
    const char *want;
  } rows[] = {
      {"", 8, "/"}, {"dir", 8, "dir/"}, {"dir/", 8, "dir/"}, {"abc", 4, "ab/"},  // full: c gives way
      {"abc/", 5, "abc/"}, {"", 2, "/"},
  };
  for (auto &r : rows) {
    char buf[16] = {0};
    strcpy(buf, r.in);
    // The function is told r.size, not the 16 bytes of buf. With {"abc", 4} three characters and
    // the NUL already fill the space, so '/' replaces the c.
    EXPECT_EQ(str_add_chr_not_exist_tail(buf, r.size, '/'), 0) << r.in;
    EXPECT_STREQ(buf, r.want) << r.in;
  }
  char one[1] = {0};
  FdCapture log;
  EXPECT_EQ(str_add_chr_not_exist_tail(one, 1, '/'), -1);
  EXPECT_NE(log.Text().find("expr[len+1 <= slen || slen >= 2]: assert failed"), std::string::npos);
  EXPECT_EQ(one[0], 0);
}

TEST(StrEdit, InsertHead) {
  char buf[8] = "tail";
  EXPECT_EQ(str_insert_head(buf, sizeof buf, "ab:"), 0);
  EXPECT_STREQ(buf, "ab:tail");  // exactly 7 characters
  FdCapture log;
  // 1 new character, 7 old ones and the NUL need 9 bytes. The failure also costs the old text,
  // since buf is emptied.
  EXPECT_EQ(str_insert_head(buf, sizeof buf, "x"), ERANGE);
  EXPECT_NE(log.Text().find("need_size=9 buf_size=8"), std::string::npos);
  EXPECT_STREQ(buf, "");
}

TEST(StrEdit, Rejoin) {
  struct {
    const char *in, *seps, *want;
  } rows[] = {
      {"a;b;;c", ";", "a;b;;c"},  // one separator: unchanged
      {"abc", ";", "abc"},
      {"a;b", ";,", "a;,"},       // each field followed by the whole set, cut at the text's length
      {"a,b;cdef", ";,", "a;,b;,cd"},
      {"", ";", ""},
  };
  for (auto &r : rows) {
    std::string s = r.in;
    // The result stays within the input's length, so it fits in place. "a,b;cdef" has 8
    // characters: "a;," and "b;," use 6, which leaves room for only "cd".
    EXPECT_STREQ(str_rejoin(s.data(), r.seps), r.want) << r.in;
  }
}

TEST(StrEdit, Allocations) {
  EXPECT_EQ(take(str_cat_alloc("ab", "cd")), "abcd");
  EXPECT_EQ(take(str_cat_alloc("ab", nullptr)), "ab");
  // Null is accepted only as the second part, where it adds nothing. A null first part gives null.
  EXPECT_EQ(str_cat_alloc(nullptr, "cd"), nullptr);
  char *p = str_dup_add_chr("abc", '/');
  ASSERT_NE(p, nullptr);
  // Comparing 5 bytes covers the added '/' and also the NUL after it.
  EXPECT_EQ(memcmp(p, "abc/\0", 5), 0);
  os_free(p);
  EXPECT_EQ(str_dup_add_chr("abc", 0), nullptr);
  EXPECT_EQ(str_dup_add_chr(nullptr, '/'), nullptr);
}

TEST(StrEdit, Skips) {
  const char bom[] = "\xEF\xBB\xBF";
  EXPECT_EQ(str_skip_utf8_bom(bom), bom + 3);
  EXPECT_STREQ(str_skip_utf8_bom(bom), "");
  const char t[] = "\xEF\xBB\xBFx";
  EXPECT_EQ(str_skip_utf8_bom(t), t + 3);
  // Only two of the three BOM bytes are present, so nothing is skipped.
  const char u[] = "\xEF\xBBx";
  EXPECT_EQ(str_skip_utf8_bom(u), u);
  const char w[] = "abc\fdef";
  EXPECT_EQ(str_skip_to_space(w), w + 3);
  const char a[] = "abc";
  EXPECT_EQ(str_skip_to_space(a), a + 3);
}

TEST(StrEdit, CmpShowDbg) {
  FdCapture log;
  // The texts first differ at offset 2, and the logged character comes from the second text. The
  // return value is 0 although the texts differ.
  EXPECT_EQ(str_cmp_show_dbg("abcd", "abXdEF"), 0);
  std::string text = log.Text();
  EXPECT_NE(text.find("off=2 c=X"), std::string::npos) << text;
  EXPECT_NE(text.find("len=4 len2=6"), std::string::npos) << text;
}

TEST(StrSortHelpers, Table) {
  char chars[] = {'b', static_cast<char>(0x80), 'a', 0x01};
  str_sort_chars(chars, 4);
  EXPECT_EQ(chars[0], static_cast<char>(0x80));  // signed: 0x80 is the smallest
  EXPECT_EQ(chars[1], 0x01);
  EXPECT_EQ(chars[3], 'b');

  const char *texts[] = {"pear", "apple", "fig"};
  str_sort_pstr(const_cast<char **>(texts), 3);
  EXPECT_STREQ(texts[0], "apple");
  EXPECT_STREQ(texts[2], "pear");

  // The sort receives plain void pointers and no offset, so it has to find the key at a fixed
  // place in each object. name must therefore stay the first member.
  struct Rec {
    const char *name;
    int v;
  } r1{"zeta", 1}, r2{"alpha", 2};
  void *recs[] = {&r1, &r2};
  str_sort_pobj_str(recs, 2);
  EXPECT_EQ(recs[0], &r2);

  // The order is by address, and addresses within one array rise with the index. The ints
  // themselves are not set, as only the pointers matter.
  int arr[3];
  void *ptrs[] = {&arr[2], &arr[0], &arr[1]};
  str_sort_pptr(ptrs, 3);
  EXPECT_EQ(ptrs[0], &arr[0]);
  EXPECT_EQ(ptrs[2], &arr[2]);
}

}  // namespace
