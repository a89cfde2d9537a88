// The speed meter's lines on the standard output with a stepped clock (the
// percentage, the bar, the rate limit, padding, the final line) and the
// integer range check with its warnings.
#include <gtest/gtest.h>

#include <string>

#include "common/capture.h"
#include "libpal/vfile/qxfile.h"
#include "libpal/utils/speed.h"
#include "libpal/utils/speed_int.h"
#include "common/log_hook.h"

namespace {

uint64_t g_ms = 10000;
uint64_t test_clock() { return g_ms; }

class Speed : public ::testing::Test {
 protected:
  void SetUp() override {
    qxfile_init();
    g_ms = 10000;
    speed_set_clock(test_clock);
  }
  void TearDown() override { speed_set_clock(nullptr); }
};

TEST_F(Speed, ReadFilePercentageAndRateLimit) {
  FdCapture out(1);
  speed_param_t p{SPEED_READ_FILE, 1000, nullptr};
  speed_ctx_t *m = speed_open(&p);
  g_ms += 2000;
  speed_show(m, 250);   // first show draws
  speed_show(m, 250);   // same second: counted, not drawn
  g_ms += 1000;
  speed_show(m, 500);
  speed_close(m);       // final line and a line feed
  std::string text = out.Text();
  EXPECT_EQ(text.rfind("\r25.00% all=250bytes (250) avg=125B/S now=250B/S", 0), 0u) << text;
  EXPECT_NE(text.find("\r100% all=1000bytes"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 3);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(Speed, DownloadBarAndPadding) {
  FdCapture out(1);
  speed_param_t p{SPEED_DL_FILE, 0, "  long suffix text"};
  speed_ctx_t *m = speed_open(&p);
  speed_show(m, 10);
  m->suffix = nullptr;  // the next line is shorter: padded to the last length
  g_ms += 1000;
  speed_show(m, 10);
  uint32_t first_len = 0;
  std::string text = out.Text();
  size_t second = text.find('\r', 1);
  ASSERT_NE(second, std::string::npos);
  first_len = (uint32_t)second;
  EXPECT_EQ(text.size() - second, first_len) << text;
  EXPECT_NE(text.find("[" + std::string(50, '=') + "] "), std::string::npos) << text;
  speed_close(m);
}

TEST_F(Speed, WatchVarIgnoresFallingValuesAndCloseWithoutLine) {
  speed_param_t p{SPEED_WATCH_VAR, 0, nullptr};
  speed_ctx_t *m = speed_open(&p);
  speed_update(m, 100);
  EXPECT_EQ(m->all, 100u);
  speed_update(m, 50);
  EXPECT_EQ(m->all, 100u);
  g_ms += 1000;
  speed_update(m, 300);
  EXPECT_EQ(m->all, 300u);
  EXPECT_STREQ(speed_now_str(m), "200 B");
  g_ms += 5000;
  EXPECT_STREQ(speed_now_str(m), "0");  // the last redraw is too old
  FdCapture out(1);
  speed_close(m);  // nothing was drawn: no final line
  EXPECT_EQ(out.Text(), "");
}

TEST(VarIntCheck, RangeAndWarnings) {
  LogHook log;
  EXPECT_EQ(var_int_check(0, "retry", 1, 600, 6), 6);
  EXPECT_EQ(var_int_check(700, "retry", 1, 600, 6), 6);
  EXPECT_EQ(var_int_check(700, "retry", 1, 0, 6), 700);
  EXPECT_EQ(var_int_check(-5, nullptr, 1, 0, 6), 6);
  ASSERT_EQ(log.calls().size(), 2u);
  EXPECT_EQ(log.calls()[0].text, "[retry]=0 < min=1 fix=6");
  EXPECT_EQ(log.calls()[1].text, "[retry]=700 > max=600 fix=6");
  EXPECT_EQ(log.calls()[0].level & 0xff, 4);
}

}  // namespace
