// The log call: level filter, line prefix, OS error suffix, re-entry from a
// sink, errno, crit ending the process, binary-only messages, the ring.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <thread>

#include "liblog/log_capture.h"

namespace {

TEST(LogCall, LevelFilterDropsAndKeepsErrno) {
  log2_t *l = NewCollectingLogger();
  log2_set_level(l, LOG_LV_INFO);
  errno = EBADF;
  EXPECT_EQ(log2_printf(l, LOG_LV_DBG, "pal", "f.cpp", 1, "fn", "dropped\n"), 0);
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(g_sink_lines.empty());
  EXPECT_EQ(log2_printf(l, LOG_LV_INFO, "pal", "f.cpp", 1, "fn", "kept\n"), 0);
  EXPECT_EQ(errno, EBADF);
  ASSERT_EQ(g_sink_lines.size(), 1u);
  EXPECT_EQ(g_sink_lines[0].text, "kept\n");
  EXPECT_EQ(g_sink_lines[0].level, LOG_LV_INFO);
  log2_exit(l);
}

// One row per prefix flag set: the whole line as a pattern.
TEST(LogCall, PrefixFlags) {
  const std::string tid = std::to_string(gettid());
  struct Row {
    unsigned flags;
    const char *file;
    const char *func;
    std::string pattern;
  } rows[] = {
      {0x00, "src/a/b.cpp", "fn", "msg\n"},
      {0x01, "src/a/b.cpp", "fn", "\\[" + tid + "\\] msg\n"},
      {0x02, "src/a/b.cpp", "fn", "\\d\\d:\\d\\d:\\d\\d msg\n"},
      {0x40, "src/a/b.cpp", "fn", "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d msg\n"},
      {0x42, "src/a/b.cpp", "fn", "\\d\\d:\\d\\d:\\d\\d msg\n"},  // the plain time wins
      {0x04, "src/a/b.cpp", "fn", "fn\\(\\): msg\n"},
      {0x04, "src/a/b.cpp", nullptr, "msg\n"},  // no function given
      {0x08, "src/a/b.cpp", "fn", "\\[src/a/b\\.cpp:42\\] msg\n"},
      {0x18, "src/a/b.cpp", "fn", "\\[b\\.cpp:42\\] msg\n"},
      {0x18, "c:\\w\\x.cpp", "fn", "\\[x\\.cpp:42\\] msg\n"},
      {0x80, "src/a/b.cpp", "fn", "\\[[^\\]]*" + tid + "\\] msg\n"},
      {0x27, "src/a/b.cpp", "fn", "\\d\\d:\\d\\d:\\d\\d \\[" + tid + "\\] fn\\(\\): msg\n"},
      {0xff, "src/a/b.cpp", "fn",
       "\\d\\d:\\d\\d:\\d\\d \\[" + tid + "\\] \\[[^\\]]*" + tid + "\\] \\[b\\.cpp:42\\] fn\\(\\): msg\n"},
  };
  for (const Row &r : rows) {
    log2_t *l = NewCollectingLogger(r.flags);
    log2_printf(l, LOG_LV_INFO, "pal", r.file, 42, r.func, "msg");
    ASSERT_EQ(g_sink_lines.size(), 1u) << r.flags;
    EXPECT_TRUE(std::regex_match(g_sink_lines[0].text, std::regex(r.pattern)))
        << std::hex << r.flags << " got [" << g_sink_lines[0].text << "]";
    log2_exit(l);
  }
}

TEST(LogCall, ThreadNameInThePrefix) {
  const std::string tid = std::to_string(gettid());
  log2_t *l = NewCollectingLogger(LOG_PF_TID_NAME);
  ASSERT_EQ(log2_set_thread_name("worker"), 0);
  log2_printf(l, LOG_LV_INFO, "pal", "f", 1, "fn", "named\n");
  log2_set_thread_name(nullptr);
  log2_printf(l, LOG_LV_INFO, "pal", "f", 1, "fn", "bare\n");
  ASSERT_EQ(g_sink_lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(g_sink_lines[0].text, std::regex("\\[worker_[0-9a-f]{4}_" + tid + "\\] named\n")))
      << g_sink_lines[0].text;
  EXPECT_EQ(g_sink_lines[1].text, "[" + tid + "] bare\n");
  log2_exit(l);
}

TEST(LogCall, NewlineEndsEveryLineOnce) {
  log2_t *l = NewCollectingLogger();
  log2_printf(l, LOG_LV_INFO, "pal", "f", 1, "fn", "no newline");
  log2_printf(l, LOG_LV_INFO, "pal", "f", 1, "fn", "one newline\n");
  log2_puts(l, LOG_LV_INFO, "pal", "f", 1, "fn", "");
  ASSERT_EQ(g_sink_lines.size(), 3u);
  EXPECT_EQ(g_sink_lines[0].text, "no newline\n");
  EXPECT_EQ(g_sink_lines[1].text, "one newline\n");
  EXPECT_EQ(g_sink_lines[2].text, "\n");
  log2_exit(l);
}

TEST(LogCall, ErrnoSuffixFollowsTheMessage) {
  log2_t *l = NewCollectingLogger();
  errno = ENOENT;
  log2_printf(l, LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "f", 1, "fn", "open x: ");
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  log2_printf(l, LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "f", 1, "fn", "none ");
  errno = EACCES;
  log2_puts(l, LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "f", 1, "fn", "puts ");
  ASSERT_EQ(g_sink_lines.size(), 3u);
  EXPECT_EQ(g_sink_lines[0].text, "open x: No such file or directory\n");
  EXPECT_EQ(g_sink_lines[1].text, "none ok\n");
  EXPECT_EQ(g_sink_lines[2].text, "puts Permission denied\n");
  log2_exit(l);
}

TEST(LogCall, VcallErrnoUsesTheGivenNumberAndKeepsErrno) {
  // log_vcall_errno logs on the default logger: catch its line through the ring.
  struct Caller {
    static int Call(int flags, int eno, const char *fmt, ...) {
      va_list ap;
      va_start(ap, fmt);
      int r = log_vcall_errno(flags, "pal", "f", 1, "fn", eno, fmt, ap);
      va_end(ap);
      return r;
    }
  };
  FdCapture quiet;
  errno = EINTR;
  EXPECT_EQ(Caller::Call(LOG_LV_ERR | LOG_FLAG_ERRNO, ENOENT, "vcall %d: ", 7), 0);
  EXPECT_EQ(errno, EINTR);
  std::string ring = log2_get_last_log(nullptr);
  EXPECT_NE(ring.find("vcall 7: No such file or directory\n"), std::string::npos) << ring;
}

TEST(LogCall, NestedCallFromASinkIsDropped) {
  static log2_t *inner;
  static int calls;
  calls = 0;
  struct Nested {
    static void Sink(int level, const char *tag, const char *text, int len) {
      calls++;
      CollectSink(level, tag, text, len);
      EXPECT_EQ(log2_printf(inner, LOG_LV_ERR, "pal", "f", 1, "fn", "from the sink\n"), 0);
    }
  };
  inner = NewCollectingLogger();
  log2_ioctl(inner, LOG_CTL_SINK_HI, reinterpret_cast<const void *>(&Nested::Sink), 0);
  log2_ioctl(inner, LOG_CTL_SINK_LO, reinterpret_cast<const void *>(&Nested::Sink), 0);
  log2_printf(inner, LOG_LV_INFO, "pal", "f", 1, "fn", "outer\n");
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(g_sink_lines.size(), 1u);
  EXPECT_EQ(g_sink_lines[0].text, "outer\n");
  // The logger is usable again once the outer call is done.
  log2_printf(inner, LOG_LV_INFO, "pal", "f", 1, "fn", "again\n");
  EXPECT_EQ(calls, 2);
  log2_exit(inner);
}

TEST(LogCall, SinksChosenByLevelAndOnlyWhenBothAreSet) {
  static std::vector<int> hi, lo;
  hi.clear(), lo.clear();
  struct S {
    static void Hi(int level, const char *, const char *, int) { hi.push_back(level); }
    static void Lo(int level, const char *, const char *, int) { lo.push_back(level); }
  };
  log2_t *l = NewCollectingLogger();
  log2_ioctl(l, LOG_CTL_SINK_HI, reinterpret_cast<const void *>(&S::Hi), 0);
  log2_ioctl(l, LOG_CTL_SINK_LO, reinterpret_cast<const void *>(&S::Lo), 0);
  for (int level : {LOG_LV_ERR, LOG_LV_WARN, LOG_LV_NOTI, LOG_LV_VERB})
    log2_printf(l, level, "pal", "f", 1, "fn", "x\n");
  EXPECT_EQ(lo, (std::vector<int>{LOG_LV_ERR, LOG_LV_WARN}));
  EXPECT_EQ(hi, (std::vector<int>{LOG_LV_NOTI, LOG_LV_VERB}));
  log2_ioctl(l, LOG_CTL_SINK_LO, nullptr, 0);
  log2_printf(l, LOG_LV_ERR, "pal", "f", 1, "fn", "x\n");
  log2_printf(l, LOG_LV_INFO, "pal", "f", 1, "fn", "x\n");
  EXPECT_EQ(lo.size() + hi.size(), 4u);
  log2_exit(l);
}

TEST(LogCall, EmptyTagBecomesTag) {
  log2_t *l = NewCollectingLogger();
  log2_printf(l, LOG_LV_INFO, "", "f", 1, "fn", "x\n");
  log2_printf(l, LOG_LV_INFO, "net", "f", 1, "fn", "x\n");
  ASSERT_EQ(g_sink_lines.size(), 2u);
  EXPECT_EQ(g_sink_lines[0].tag, "tag");
  EXPECT_EQ(g_sink_lines[1].tag, "net");
  log2_exit(l);
}

TEST(LogCall, BinaryOnlyMessagesMakeNoLine) {
  log2_t *l = NewCollectingLogger();
  log2_printf(l, LOG_LV_INFO | LOG_FLAG_BSV_ONLY, "pal", "f", 1, "fn", "binary only\n");
  EXPECT_TRUE(g_sink_lines.empty());
  EXPECT_STREQ(log2_get_last_log(l), "");
  log2_printf(l, LOG_LV_INFO | LOG_FLAG_BSV, "pal", "f", 1, "fn", "both\n");
  ASSERT_EQ(g_sink_lines.size(), 1u);
  EXPECT_EQ(g_sink_lines[0].text, "both\n");
  log2_exit(l);
}

TEST(LogCall, LongMessagesAreCut) {
  log2_t *l = NewCollectingLogger();
  std::string big(10000, 'a');
  log2_printf(l, LOG_LV_INFO, "pal", "f", 1, "fn", "%s", big.c_str());
  ASSERT_EQ(g_sink_lines.size(), 1u);
  EXPECT_EQ(g_sink_lines[0].text.size(), 8191u);
  EXPECT_EQ(g_sink_lines[0].text.back(), '\n');
  EXPECT_EQ(g_sink_lines[0].text.find_first_not_of('a'), 8190u);
  log2_exit(l);
}

TEST(LogCall, CritWithNoExitFlagContinues) {
  log2_t *l = NewCollectingLogger();
  log2_printf(l, LOG_LV_CRIT | LOG_FLAG_NOEXIT, "pal", "f", 1, "fn", "still here\n");
  ASSERT_EQ(g_sink_lines.size(), 1u);
  EXPECT_EQ(g_sink_lines[0].text, "still here\n");
  log2_exit(l);
}

TEST(LogCallDeathTest, CritEndsTheProcessWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        log2_t *l = log2_new();
        log2_printf(l, LOG_LV_CRIT, "pal", "f", 1, "fn", "the end\n");
        exit(9);
      },
      testing::ExitedWithCode(1), "the end");
}

TEST(LogCall, HookTakesFormattedCallsOnly) {
  static std::string seen;
  static int seen_errno;
  struct H {
    static int Hook(int flags, const char *tag, const char *, int, const char *func, int eno, const char *fmt,
                    va_list ap) {
      char buf[256];
      vsnprintf(buf, sizeof buf, fmt, ap);
      seen = std::to_string(flags) + "|" + tag + "|" + func + "|" + buf;
      seen_errno = eno;
      return 0;
    }
  };
  log2_t *l = NewCollectingLogger();
  log2_set_level(l, LOG_LV_CRIT);
  log2_set_hook(l, &H::Hook);
  errno = EPIPE;
  // The hook sees even a message above the level, before any filtering.
  log2_printf(l, LOG_LV_VERB, "lue", "f", 1, "fn", "v=%d", 5);
  EXPECT_EQ(seen, "8|lue|fn|v=5");
  EXPECT_EQ(seen_errno, EPIPE);
  EXPECT_TRUE(g_sink_lines.empty());
  log2_puts(l, LOG_LV_CRIT | LOG_FLAG_NOEXIT, "lue", "f", 1, "fn", "ready text\n");
  ASSERT_EQ(g_sink_lines.size(), 1u);
  EXPECT_EQ(g_sink_lines[0].text, "ready text\n");
  log2_exit(l);
}

TEST(LogCall, RingKeepsTheNewestWholeLines) {
  log2_t *l = NewCollectingLogger();
  for (int i = 0; i < 100; i++) log2_printf(l, LOG_LV_INFO, "pal", "f", 1, "fn", "line %03d ..........\n", i);
  std::string ring = log2_get_last_log(l);
  EXPECT_LE(ring.size(), 1023u);
  EXPECT_GT(ring.size(), 1000u);
  EXPECT_EQ(ring.rfind("line 099 ..........\n"), ring.size() - 20);
  EXPECT_EQ(ring.compare(0, 5, "line "), 0);  // begins at a line start
  // A line longer than the ring is not kept, and the ring stays as it was.
  log2_printf(l, LOG_LV_INFO, "pal", "f", 1, "fn", "%s\n", std::string(1100, 'z').c_str());
  EXPECT_EQ(log2_get_last_log(l), ring);
  log2_exit(l);
}

TEST(LogCall, ConsoleColoursByLevel) {
  struct Row {
    int level;
    unsigned flags;
    const char *want;
  } rows[] = {
      {LOG_LV_CRIT, 0x20, "\033[01;07;31mx\n\033[0m"}, {LOG_LV_ERR, 0x20, "\033[01;31mx\n\033[0m"},
      {LOG_LV_WARN, 0x20, "\033[01;33mx\n\033[0m"},    {LOG_LV_NOTI, 0x20, "\033[07;37mx\n\033[0m"},
      {LOG_LV_INFO, 0x20, "x\n"},                       {LOG_LV_DBG, 0x20, "\033[36mx\n\033[0m"},
      {LOG_LV_VERB, 0x20, "\033[32mx\n\033[0m"},        {LOG_LV_ERR, 0x00, "x\n"},
  };
  for (const Row &r : rows) {
    log2_t *l = NewCollectingLogger(r.flags);
    int on = 1;
    log2_ioctl(l, LOG_CTL_SHELL_ON, &on, sizeof on);
    log2_set_level(l, LOG_LV_VERB);
    FdCapture cap;
    log2_printf(l, r.level | LOG_FLAG_NOEXIT, "pal", "f", 1, "fn", "x");
    EXPECT_EQ(cap.Text(), r.want) << r.level;
    log2_exit(l);
  }
}

TEST(LogCall, ConsoleLevelAndSwitch) {
  log2_t *l = NewCollectingLogger();
  int on = 1, off = 0;
  log2_ioctl(l, LOG_CTL_SHELL_ON, &on, sizeof on);
  ASSERT_EQ(log2_ioctl(l, LOG_CTL_SHELL_LEVEL, "warn", 0), 0);
  {
    FdCapture cap;
    log2_printf(l, LOG_LV_INFO, "pal", "f", 1, "fn", "info\n");
    log2_printf(l, LOG_LV_WARN, "pal", "f", 1, "fn", "warn\n");
    EXPECT_EQ(cap.Text(), "warn\n");
  }
  EXPECT_EQ(g_sink_lines.size(), 2u);  // the sinks see both
  log2_ioctl(l, LOG_CTL_SHELL_ON, &off, sizeof off);
  {
    FdCapture cap;
    log2_printf(l, LOG_LV_ERR, "pal", "f", 1, "fn", "err\n");
    EXPECT_EQ(cap.Text(), "");
  }
  log2_exit(l);
}

TEST(LogCall, ThreadsWriteWholeLines) {
  log2_t *l = NewCollectingLogger();
  auto work = [l](char c) {
    for (int i = 0; i < 200; i++) log2_printf(l, LOG_LV_INFO, "pal", "f", 1, "fn", "%s\n", std::string(50, c).c_str());
  };
  std::thread a(work, 'a'), b(work, 'b');
  a.join();
  b.join();
  ASSERT_EQ(g_sink_lines.size(), 400u);
  for (const SinkLine &s : g_sink_lines)
    EXPECT_TRUE(s.text == std::string(50, 'a') + "\n" || s.text == std::string(50, 'b') + "\n") << s.text;
  log2_exit(l);
}

}  // namespace
