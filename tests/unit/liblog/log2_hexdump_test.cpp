// Hex dumps through the logger.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "liblog/log_capture.h"

namespace {

// The line of the bytes 41 42 0A at offset 0: offset field, three byte
// columns, blanks up to column 60, then the characters between bars.
std::string LineAB() {
  std::string s = "00000000  41 42 0a";
  s.append(60 - s.size(), ' ');
  return s + "|AB.|\n";
}

TEST(LogHexdump, MessageThenDump) {
  log2_t *l = NewCollectingLogger();
  errno = EIO;
  log2_hexdump(l, LOG_LV_INFO, "pal", "f", 1, "fn", "AB\n", 3, "head:\n");
  log2_hexdump(l, LOG_LV_INFO, "pal", "f", 1, "fn", "AB\n", -1, "nul:\n");
  log2_hexdump_fmt(l, LOG_LV_INFO, "pal", "f", 1, "fn", "AB\n", 3, "n=%d\n", 3);
  EXPECT_EQ(errno, EIO);
  ASSERT_EQ(g_sink_lines.size(), 3u);
  EXPECT_EQ(g_sink_lines[0].text, "head:\n" + LineAB());
  EXPECT_EQ(g_sink_lines[1].text, "nul:\n" + LineAB());
  EXPECT_EQ(g_sink_lines[2].text, "n=3\n" + LineAB());
  log2_exit(l);
}

TEST(LogHexdump, OneLinePerSixteenBytes) {
  log2_t *l = NewCollectingLogger();
  std::string data(20, 'x');
  log2_hexdump_lines(l, LOG_LV_INFO, "pal", "f", 1, "fn", data.data(), (int)data.size());
  ASSERT_EQ(g_sink_lines.size(), 2u);
  EXPECT_EQ(g_sink_lines[0].text.substr(0, 9), "00000000 ");
  EXPECT_EQ(g_sink_lines[1].text.substr(0, 9), "00000010 ");
  EXPECT_EQ(g_sink_lines[1].text.substr(60), "|xxxx|\n");
  log2_exit(l);
}

TEST(LogHexdump, DroppedByTheLevel) {
  log2_t *l = NewCollectingLogger();
  log2_set_level(l, LOG_LV_ERR);
  log2_hexdump(l, LOG_LV_DBG, "pal", "f", 1, "fn", "AB\n", 3, "x");
  log2_hexdump_lines(l, LOG_LV_DBG, "pal", "f", 1, "fn", "AB\n", 3);
  EXPECT_TRUE(g_sink_lines.empty());
  log2_exit(l);
}

TEST(LogHexdump, PrintGoesToStandardError) {
  FdCapture cap;
  log2_hexdump_print(nullptr, "AB\n", 3);
  EXPECT_EQ(cap.Text(), LineAB());
}

}  // namespace
