// Reading the logger's INI section: the keys in their order, bad values
// kept out, the trace that never shows secrets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "liblog/log2_impl.h"
#include "liblog/log_capture.h"

namespace {

using Section = std::map<std::string, std::string>;

const char *Get(void *doc, const char *section, const char *key) {
  auto &m = *static_cast<std::map<std::string, Section> *>(doc);
  auto s = m.find(section);
  if (s == m.end()) return nullptr;
  auto k = s->second.find(key);
  return k == s->second.end() ? nullptr : k->second.c_str();
}

TEST(LogConf, LevelAndFlagsApplied) {
  std::map<std::string, Section> doc{{"log", {{"level", "warn"}, {"flags", "tid|no_colour"}}},
                                     {"log_x", {{"level", "verb"}}}};
  log2_t *l = log2_new();
  log2_conf_apply(l, {Get, &doc}, "log");
  log2_info_t info;
  log2_get_info(l, &info);
  EXPECT_EQ(info.level, LOG_LV_WARN);
  EXPECT_EQ(info.flags, 0x01u);
  log2_conf_apply(l, {Get, &doc}, "log_x");
  EXPECT_EQ(log2_get_level(l), LOG_LV_VERB);
  log2_exit(l);
}

TEST(LogConf, BadLevelKeepsThePrevious) {
  std::map<std::string, Section> doc{{"log", {{"level", "foo"}}}};
  log2_t *l = log2_new();
  log2_set_level(l, LOG_LV_ERR);
  FdCapture cap;
  log2_conf_apply(l, {Get, &doc}, "log");
  EXPECT_EQ(cap.Text(), "error: invalid level [foo]\n");
  EXPECT_EQ(log2_get_level(l), LOG_LV_ERR);
  log2_exit(l);
}

TEST(LogConf, EmptyValuesLeaveSettingsAlone) {
  std::map<std::string, Section> doc{{"log", {{"level", ""}, {"flags", ""}}}};
  log2_t *l = log2_new();
  log2_conf_apply(l, {Get, &doc}, "log");
  log2_info_t info;
  log2_get_info(l, &info);
  EXPECT_EQ(info.level, LOG_LV_DBG);
  EXPECT_EQ(info.flags, 0x27u);
  log2_exit(l);
}

// The warning goes to the default logger under the tag "tag".
TEST(LogConf, SmallFileSizeIsRefusedWithAWarning) {
  std::map<std::string, Section> doc{{"log", {{"file_size", "1000"}}}};
  log2_t *l = log2_new();
  FdCapture quiet;
  log2_conf_apply(l, {Get, &doc}, "log");
  std::string ring = log2_get_last_log(nullptr);
  EXPECT_NE(ring.find("log2_ioctl log.file_size=1000 (must>=2048 error)\n"), std::string::npos) << ring;
  log2_exit(l);
}

TEST(LogConf, FileSizeTakesUnits) {
  std::map<std::string, Section> doc{{"log", {{"debug", "1"}, {"file_size", "2m"}}}};
  log2_t *l = log2_new();
  FdCapture cap;
  log2_conf_apply(l, {Get, &doc}, "log");
  EXPECT_NE(cap.Text().find("log2_ioctl log.file_size=2097152\n"), std::string::npos);
  log2_exit(l);
}

TEST(LogConf, SyslogSwitchesItsOutputOn) {
  std::map<std::string, Section> doc{{"log", {{"syslog", "udp://127.0.0.1:514"}}}};
  log2_t *l = log2_new();
  log2_conf_apply(l, {Get, &doc}, "log");
  log2_info_t info;
  log2_get_info(l, &info);
  EXPECT_EQ(info.syslog_on, 1);
  log2_exit(l);
}

TEST(LogConf, TraceMasksSecrets) {
  std::map<std::string, Section> doc{
      {"log", {{"debug", "1"}, {"key", "s3cret"}, {"syslog", "udp://me:pw0rd@host:514"}, {"file_mode", "a"}}}};
  log2_t *l = log2_new();
  FdCapture cap;
  log2_conf_apply(l, {Get, &doc}, "log");
  std::string text = cap.Text();
  EXPECT_TRUE(log_dbg_enabled());
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_EQ(text.find("pw0rd"), std::string::npos) << text;
  EXPECT_NE(text.find("log.syslog=udp://me@host:514"), std::string::npos) << text;
  EXPECT_NE(text.find("log.key="), std::string::npos) << text;
  EXPECT_EQ(text.find("file_mode"), std::string::npos) << text;  // not traced
  log2_exit(l);
}

TEST(LogConf, MaskUrl) {
  struct Row {
    const char *in, *secret;
  } rows[] = {
      {"udp://u:pw0rd@host", "pw0rd"},
      {"udps://u:pw0rd@h:514/x", "pw0rd"},
      {"udp://h:514?key=s3cret", "s3cret"},
  };
  char out[8192];
  for (const Row &r : rows) {
    std::string got = log2_mask_url(r.in, out, sizeof out);
    EXPECT_EQ(got.find(r.secret), std::string::npos) << got;
    EXPECT_NE(got.find("udp"), std::string::npos) << got;
  }
  EXPECT_STREQ(log2_mask_url("", out, sizeof out), "");
  EXPECT_EQ(std::string(log2_mask_url("udp://host:514", out, sizeof out)).rfind("udp://host:514", 0), 0u);
}

// Every configuration lands on the default logger, the second and third too.
TEST(LogConf, InitFromTextAndFileConfiguresTheDefaultLogger) {
  log2_info_t saved;
  log2_get_info(nullptr, &saved);
  EXPECT_EQ(log2_init_str("[log]\nlevel=warn\nflags=tid|no_colour\n", nullptr), log2_get_ctx(nullptr));
  EXPECT_EQ(log2_get_level(nullptr), LOG_LV_WARN);
  log2_info_t now;
  log2_get_info(nullptr, &now);
  EXPECT_EQ(now.flags, 0x01u);

  EXPECT_EQ(log2_init_str("[log]\nlevel=err\n[log_lua]\nlevel=verb\n", "lua"), log2_get_ctx(nullptr));
  EXPECT_EQ(log2_get_level(nullptr), LOG_LV_VERB);

  char path[] = "/tmp/qxiniXXXXXX";
  int fd = mkstemp(path);
  const char ini[] = "[log]\nlevel = info\nflags = time|func\n";
  ASSERT_EQ(write(fd, ini, sizeof ini - 1), (ssize_t)(sizeof ini - 1));
  close(fd);
  std::string named = std::string(path) + ".ini";
  rename(path, named.c_str());
  EXPECT_EQ(log2_init_file(named.c_str(), nullptr), log2_get_ctx(nullptr));
  EXPECT_EQ(log2_get_level(nullptr), LOG_LV_INFO);
  log2_get_info(nullptr, &now);
  EXPECT_EQ(now.flags, 0x26u);
  unlink(named.c_str());

  log2_ioctl(nullptr, LOG_CTL_LEVEL, &saved.level, sizeof saved.level);
  log2_ioctl(nullptr, LOG_CTL_FLAGS, &saved.flags, sizeof saved.flags);
}

TEST(LogConf, InitWithoutADocumentReturnsTheDefaultLogger) {
  EXPECT_EQ(log2_init_file(nullptr, nullptr), log2_get_ctx(nullptr));
  EXPECT_EQ(log2_init_file("/nonexistent/qxsh.ini", nullptr), log2_get_ctx(nullptr));
  EXPECT_EQ(log2_init_str("[log]\nlevel=info\n", "x"), log2_get_ctx(nullptr));
  EXPECT_EQ(log2_init_imp("json", "{}", nullptr), log2_get_ctx(nullptr));
}

}  // namespace
