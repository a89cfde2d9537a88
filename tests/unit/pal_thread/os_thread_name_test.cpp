// The thread-name registry: names with their time suffix, removal, threads
// named at start, and shutting the registry down twice.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>

#include "libpal/os/posix/os_clock.h"
#include "libpal/os/posix/os_thread.h"
#include "libpal/os/posix/os_thread_name.h"

namespace {

// The returned std::string copies the text before the local buffer goes away.
std::string my_name() {
  char buf[512];
  return os_thread_name_get(buf, sizeof buf);
}

std::string tid_text() { return std::to_string(os_get_tid()); }

// The whole string has to match, so stray text before or after the name fails the test.
bool matches(const std::string &s, const std::string &pattern) { return std::regex_match(s, std::regex(pattern)); }

// A name reads as the given text, four hex digits and the thread id, joined by underscores. The
// digits vary with time, so the pattern fixes only their form. Without a name the bare thread id
// is returned.
TEST(OsThreadName, SetGetDelete) {
  ASSERT_EQ(os_thread_name_init(), 0);
  ASSERT_EQ(os_thread_name_init(), 0);  // once
  ASSERT_EQ(os_thread_name_set("main"), 0);
  EXPECT_TRUE(matches(my_name(), "main_[0-9a-f]{4}_" + tid_text())) << my_name();
  ASSERT_EQ(os_thread_name_set("other"), 0);  // replaces
  EXPECT_TRUE(matches(my_name(), "other_[0-9a-f]{4}_" + tid_text())) << my_name();
  os_thread_name_del();
  EXPECT_EQ(my_name(), tid_text());
  os_thread_name_del();  // nothing to remove
  EXPECT_EQ(my_name(), tid_text());
  EXPECT_EQ(os_thread_name_set(nullptr), -1);
}

TEST(OsThreadName, BoundedOutput) {
  ASSERT_EQ(os_thread_name_set("main"), 0);
  // Eight bytes leave seven characters and the NUL: "main_" takes five, so two hex digits remain.
  char small[8];
  os_thread_name_get(small, sizeof small);
  EXPECT_TRUE(matches(small, "main_[0-9a-f]{2}")) << small;  // cut to the buffer
  char none[1] = {'x'};
  // With a size of 0 not even a NUL may be written, so the marker byte must survive.
  os_thread_name_get(none, 0);
  EXPECT_EQ(none[0], 'x');
  EXPECT_EQ(os_thread_name_get(nullptr, 10), nullptr);
  // The name part is cut at 255 characters, while the suffix and the thread id are still added in
  // full.
  std::string long_name(400, 'n');
  ASSERT_EQ(os_thread_name_set(long_name.c_str()), 0);
  EXPECT_TRUE(matches(my_name(), "n{255}_[0-9a-f]{4}_" + tid_text())) << my_name();
  os_thread_name_del();
}

TEST(OsThreadName, AThreadCarriesItsName) {
  std::string seen;
  os_thread_t *h = os_thread_init("bsvnet", [](void *p) -> void * {
    // Runs on the new thread, which alone can report its own id, so it is stored behind a bar next
    // to the name. The test reads the string only after the wait, so no lock is needed.
    char buf[256];
    *static_cast<std::string *>(p) = std::string(os_thread_name_get(buf, sizeof buf)) + "|" +
                                     std::to_string(os_get_tid());
    return nullptr;
  }, &seen, 0);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(os_thread_wait(h, -1, nullptr), 0);
  os_thread_exit(h);
  size_t bar = seen.find('|');
  ASSERT_NE(bar, std::string::npos);
  EXPECT_TRUE(matches(seen.substr(0, bar), "bsvnet_[0-9a-f]{4}_" + seen.substr(bar + 1))) << seen;
}

TEST(OsThreadName, ShutDownTwiceAndUsedAfterwards) {
  ASSERT_EQ(os_thread_name_set("main"), 0);
  // The second call finds no registry left and must do nothing.
  os_thread_name_exit();
  os_thread_name_exit();
  EXPECT_EQ(my_name(), tid_text());  // no registry: the bare id
  os_thread_name_del();
  // Naming again creates a new registry.
  ASSERT_EQ(os_thread_name_set("again"), 0);
  EXPECT_TRUE(matches(my_name(), "again_[0-9a-f]{4}_" + tid_text())) << my_name();
  os_thread_name_exit();
  os_thread_name_exit();
}

// Threads that keep naming themselves while the registry is shut down and
// made again from another thread.
TEST(OsThreadName, ThreadsOutliveTheRegistry) {
  // Static storage lets the thread function read the flag without capturing it, since a lambda
  // with captures does not convert to a plain function pointer. It is set to false separately so
  // that a repeated run starts afresh.
  static std::atomic<bool> stop;
  stop = false;
  os_thread_t *hs[4];
  for (auto &h : hs) {
    h = os_thread_init("worker", [](void *) -> void * {
      char buf[300];
      while (!stop.load()) {
        // The results are ignored, because the registry can vanish between any two of these calls.
        // What counts is that the threads keep running and can be joined.
        os_thread_name_set("worker");
        os_thread_name_get(buf, sizeof buf);
        os_thread_name_del();
      }
      return nullptr;
    }, nullptr, 0);
    ASSERT_NE(h, nullptr);
  }
  for (int i = 0; i < 200; i++) {
    os_thread_name_exit();
    // Odd rounds make the registry here, and after even rounds it is left to the workers' next
    // naming, so both ways of creating it meet the shutdown.
    if (i % 2) os_thread_name_init();
    os_sched_yield();
  }
  // Must come before the waits, which have no limit and would otherwise never return.
  stop = true;
  for (auto &h : hs) {
    EXPECT_EQ(os_thread_wait(h, -1, nullptr), 0);
    os_thread_exit(h);
  }
  // A worker may have made the registry again after the last round, so it is shut down once more
  // when all of them have ended.
  os_thread_name_exit();
  os_thread_name_exit();
}

}  // namespace
