// sort's input store: records of every length across read blocks, several
// inputs in a row, a last record without terminator, NUL bytes in a line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "applets/coreutils/sort_int.h"
#include "libpal/vfile/qxfile.h"

namespace {

// Reads each text as one input and returns the records as each_line gives them.
std::vector<std::string> ReadAll(const std::vector<std::string> &inputs, char eol) {
  sort_input in(eol);
  for (const auto &t : inputs) {
    qxfile_t *f = qx_fopen_drv_id(QX_DRV_MEM, t.c_str(), "rb", 32);
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(in.read(f));
    qx_fclose(f);
  }
  std::vector<std::string> out;
  size_t n = in.count();
  in.each_line([&](const char *text, size_t len) {
    EXPECT_EQ(text[len], '\0');
    out.emplace_back(text, len);
  });
  EXPECT_EQ(out.size(), n);
  return out;
}

TEST(SortInput, RecordsOfEveryLengthAcrossBlocks) {
  std::mt19937 rnd(5);
  const size_t lengths[] = {0, 1, 2, 100, 16383, 16384, 65535, 65536, 65537, 200000, 9 * 1024 * 1024, 3, 0};
  std::vector<std::string> want;
  std::string text;
  for (int round = 0; round < 3; round++)
    for (size_t len : lengths) {
      std::string line(len, 'a');
      for (auto &c : line) c = (char)('a' + rnd() % 26);
      want.push_back(line);
      text += line + "\n";
    }
  EXPECT_EQ(ReadAll({text}, '\n'), want);
}

TEST(SortInput, SeveralInputsAndUnterminatedLastRecords) {
  EXPECT_EQ(ReadAll({"a\nb", "c\n", "", "d"}, '\n'), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(ReadAll({"", ""}, '\n'), std::vector<std::string>{});
  EXPECT_EQ(ReadAll({"\n", "\n\n"}, '\n'), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(ReadAll({std::string(70000, 'x'), "y"}, '\n'), (std::vector<std::string>{std::string(70000, 'x'), "y"}));
}

TEST(SortInput, LineFeedsAreTextInNulTerminatedRecords) {
  EXPECT_EQ(ReadAll({"a\nb\nc"}, '\0'), std::vector<std::string>{"a\nb\nc"});
  EXPECT_EQ(ReadAll({"x\n", "y"}, '\0'), (std::vector<std::string>{"x\n", "y"}));  // each input ends a record
}

TEST(SortInput, CarriageReturnsAreKept) {
  EXPECT_EQ(ReadAll({"a\r\nb\r\n"}, '\n'), (std::vector<std::string>{"a\r", "b\r"}));
}

}  // namespace
