// Tests that size, duration and speed texts read and write the same under a
// process locale whose decimal point is a comma, as a script may set one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libpal/string/str_duration.h"
#include "libpal/string/str_size.h"

namespace {

// Builds a numeric-only locale "qxcomma" (decimal point ',') with localedef in a private directory and
// makes it the process's LC_NUMERIC; the test is skipped where localedef is missing.
class CommaLocale : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qxlocXXXXXX";
    if (mkdtemp(tmpl) == nullptr) GTEST_SKIP() << "no temporary directory";
    dir_ = tmpl;
    std::string def = dir_ + "/qxcomma.def";
    FILE *f = fopen(def.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("comment_char %\nescape_char /\nLC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
          "grouping 3;3\nEND LC_NUMERIC\n",
          f);
    fclose(f);
    std::string cmd = "localedef -c -f UTF-8 -i " + def + " " + dir_ + "/qxcomma >/dev/null 2>&1";
    if (system(cmd.c_str()) == -1) GTEST_SKIP() << "cannot run localedef";
    setenv("LOCPATH", dir_.c_str(), 1);
    if (setlocale(LC_NUMERIC, "qxcomma") == nullptr) GTEST_SKIP() << "localedef could not build the locale";
    char probe[16];
    snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the comma locale is in force";
    ASSERT_EQ(atof("1.5"), 1.0) << "the C library now stops at '.'";
  }
  void TearDown() override {
    setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    if (!dir_.empty()) {
      std::string cmd = "rm -rf " + dir_;
      if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
    }
  }

 private:
  std::string dir_;
};

TEST_F(CommaLocale, SizesReadTheDot) {
  EXPECT_EQ(str_size_atoi("1.5M"), 1572864u);
  EXPECT_EQ(str_size_atoi("0.5k"), 512u);
  EXPECT_EQ(str_size_atoi("2.5KB"), 2500u);
  EXPECT_EQ(str_size_atoi("1,5M"), 1048576u);  // the comma is no decimal point here
}

TEST_F(CommaLocale, TextsWriteTheDot) {
  char out[64];
  EXPECT_STREQ(str_size_fmt(1536, 0, out, sizeof out), "1.5K");
  EXPECT_STREQ(str_sec_fmt(45.5, out, sizeof out), "45.500 seconds");
  EXPECT_STREQ(str_sec_fmt_clock(61.25, out, sizeof out), "01:01.250");
  EXPECT_STREQ(str_speed_fmt(1536, out, sizeof out), "1.5KB/S");
  EXPECT_STREQ(str_count_fmt(123456, out, sizeof out), "12.35 W");
  // The locale of the thread is back to the process's own afterwards.
  snprintf(out, sizeof out, "%.1f", 2.5);
  EXPECT_STREQ(out, "2,5");
}

}  // namespace
