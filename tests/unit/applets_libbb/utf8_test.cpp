// UTF-8 helpers: decoding (overlong and broken sequences), encoding round
// trips, display widths at the range edges and the printable conversion.
#include <string>

#include "applets/libbb/bb_utf8.h"
#include "bb_fixture.h"

namespace {

// Feeds fixed byte sequences and code points to the UTF-8 helpers and checks values, lengths and
// widths. The decoder moves the caller's pointer and the encoder returns the end of its output, so
// position is checked along with value. The printable conversion needs an applet run around it and
// describes its result in a bb_uni_stat_t, which each call fills anew.
TEST(Utf8, DecodeTable) {
  // A bad sequence yields -1 and uses up one byte only, so decoding resumes right behind it: after
  // "\xc3(" the '(' is read as itself. Five and six byte forms are decoded too, beyond the range
  // of Unicode.
  struct row {
    std::string bytes;
    int32_t wc;
    size_t used;
  } rows[] = {
      {"A", 'A', 1},
      {"\xc3\xa9", 0xe9, 2},
      {"\xe2\x82\xac", 0x20ac, 3},
      {"\xf0\x9f\x98\x80", 0x1f600, 4},
      {"\xf8\x88\x80\x80\x80", 0x200000, 5},
      {"\xfc\x84\x80\x80\x80\x80", 0x4000000, 6},
      {"\xc0\x80", -1, 1},          // overlong NUL
      {"\xe0\x80\xaf", -1, 1},      // overlong slash
      {"\xc3", -1, 1},              // cut short
      {"\xc3(", -1, 1},
      {"\x80", -1, 1},              // a continuation byte alone
      {"\xfe", -1, 1},
  };
  for (auto &r : rows) {
    const char *p = r.bytes.c_str();
    EXPECT_EQ(bb_utf8_decode(&p), r.wc) << r.bytes;
    EXPECT_EQ((size_t)(p - r.bytes.c_str()), r.used) << r.bytes;
  }
}

TEST(Utf8, EncodeRoundTrip) {
  // Mostly the values where the length changes: 0x7f is the last to fit one byte, 0x7ff two,
  // 0xffff three, 0x3ffffff five and 0x7fffffff six. Six bytes and the terminator fit in buf.
  for (uint32_t wc : {0x41u, 0x7fu, 0x80u, 0x7ffu, 0x800u, 0xffffu, 0x10000u, 0x10ffffu, 0x3ffffffu, 0x7fffffffu}) {
    char buf[8];
    char *e = bb_utf8_encode(buf, wc);
    *e = 0;
    const char *p = buf;
    EXPECT_EQ(bb_utf8_decode(&p), (int32_t)wc) << wc;
    EXPECT_EQ(p, e);
  }
  // The characters of one, two and three bytes, the stray continuation byte and the z count as one
  // each.
  EXPECT_EQ(bb_utf8_count("a\xc3\xa9\xe2\x82\xac\x80z"), 5u);
}

TEST(Utf8, Widths) {
  // Width -1 means not printable, 0 a mark that takes no column and 2 a wide character.
  // Neighbouring rows pin the range edges: 0xd7a3 is wide, 0xd7a4 is not.
  struct row {
    uint32_t wc;
    int w;
  } rows[] = {
      {0, 0},        {0x1f, -1},     {0x20, 1},      {0x7e, 1},      {0x7f, -1},     {0x9f, -1},
      {0xa0, 1},     {0x300, 0},     {0x36f, 0},     {0x370, 1},     {0x1100, 2},    {0x115f, 2},
      {0x1160, 0},   {0x2329, 2},    {0x232b, 1},    {0x2e80, 2},    {0x303f, 1},    {0x3040, 2},
      {0xa4cf, 2},   {0xa4d0, 1},    {0xac00, 2},    {0xd7a3, 2},    {0xd7a4, 1},    {0xd800, -1},
      {0xdfff, -1},  {0xf900, 2},    {0xfaff, 2},    {0xfdd0, -1},   {0xfdef, -1},   {0xfe10, 2},
      {0xfe19, 2},   {0xfe20, 0},    {0xfe30, 2},    {0xfe6f, 2},    {0xff00, 2},    {0xff60, 2},
      {0xff61, 1},   {0xffe0, 2},    {0xffe6, 2},    {0xfffe, -1},   {0xffff, -1},   {0x1d167, 0},
      {0x1fffe, -1}, {0x20000, 2},   {0x2fffd, 2},   {0x2fffe, -1},  {0x30000, -1},
  };
  for (auto &r : rows) EXPECT_EQ(bb_wcwidth(r.wc), r.w) << std::hex << r.wc;
}

TEST(Utf8, PrintableConversion) {
  RunApplet("ls", {}, [](int, char **) {
    bb_uni_stat_t st;
    const char *plain = "plain name";
    // Compares addresses, not contents.
    EXPECT_EQ(bb_printable_string(&st, plain, 0, 0), plain);  // unchanged, same text
    EXPECT_EQ(st.unicode_width, 10u);
    const char *esc = bb_printable_string(&st, "a\x1b[31mb", 0, 0);
    EXPECT_STREQ(esc, "a\xef\xbf\xbd[31mb");  // the control byte is shown as U+FFFD
    EXPECT_EQ(st.unicode_width, 7u);
    EXPECT_EQ(st.unicode_count, 7u);
    const char *bad = bb_printable_string(&st, "x\xffy\xef", 0, 0);
    EXPECT_STREQ(bad, "x\xef\xbf\xbdy\xef\xbf\xbd");
    // With three columns allowed, the first character takes two and the second would need four in
    // all. Conversion stops there, so the narrow z behind it is not pulled forward.
    const char *wide = bb_printable_string(&st, "\xe4\xb8\xad\xe6\x96\x87z", 3, 0);
    EXPECT_STREQ(wide, "\xe4\xb8\xad");  // the second wide character does not fit
    EXPECT_EQ(st.unicode_width, 2u);
    const char *pad = bb_printable_string(&st, "\xc3\xa9", 4, BB_UNI_PAD);
    EXPECT_STREQ(pad, "\xc3\xa9   ");
    EXPECT_EQ(st.unicode_width, 4u);
    // Padding is counted in columns: two bytes for one column, then three blanks, make five bytes.
    EXPECT_EQ(st.byte_count, 5u);
    return 0;
  });
}

TEST(Utf8, AsciiClasses) {
  EXPECT_TRUE(bb_isspace('\v'));
  // Bytes above 0x7f belong to no class, even where Latin-1 has a space or a letter.
  EXPECT_FALSE(bb_isspace(0xa0));
  EXPECT_TRUE(bb_isalnum('Z'));
  EXPECT_FALSE(bb_isalnum(0xe9));
  EXPECT_TRUE(bb_ispunct('!'));
  EXPECT_FALSE(bb_ispunct(' '));
  EXPECT_FALSE(bb_ispunct(0x7f));
}

}  // namespace
