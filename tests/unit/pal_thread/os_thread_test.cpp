// Named threads: creation, time-limited waits, release by either party,
// cancellation, exit values and stack sizes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <regex>
#include <string>
#include <unistd.h>

#include "libpal/os/posix/os_clock.h"
#include "libpal/os/posix/os_pcond.h"
#include "libpal/os/posix/os_thread.h"
#include "libpal/os/posix/os_thread_name.h"

namespace {

// Runs named threads through a handle that two parties share: the thread itself and the owner that
// waits for it, releases it or cancels it. Tests that need a running thread hold it on an event or
// in an endless loop, make the owner's call, and then check the return code and exit value. A wait
// leaves the handle with the owner, who gives it up afterwards with one release call, while the
// wait-kill-exit form does both. Where nobody joins the thread, a static atomic flag reports how
// far it got.
uint64_t mono_ms() {
  os_timespec_t t{};
  os_clock_get(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.sec) * 1000 + t.nsec / 1000000;
}

// Waits (bounded) until flag becomes true.
bool eventually(const std::atomic<bool> &flag) {
  // At 1 ms a step the limit is about five seconds, so a thread that never sets the flag fails the
  // test instead of hanging it. The flag is read once more on return because it may turn true
  // during the last sleep.
  for (int i = 0; i < 5000 && !flag.load(); i++) os_sleep_ms(1);
  return flag.load();
}

void *return_arg(void *arg) { return arg; }

// Stays blocked without a time limit until the event is signalled, then ends with 7, so collecting
// 7 proves that the thread got past the wait.
void *wait_event(void *arg) {
  pcond_wait(static_cast<pcond_t *>(arg), -1);
  return reinterpret_cast<void *>(7);
}

TEST(OsThread, Ids) {
  EXPECT_EQ(os_get_tid(), os_get_pid());  // the main thread's id is the pid
  EXPECT_EQ(os_get_pid(), static_cast<int>(getpid()));
  int other = 0;
  os_thread_t *h = os_thread_init("ids", [](void *p) -> void * {
    *static_cast<int *>(p) = os_get_tid();
    return nullptr;
  }, &other, 0);
  ASSERT_NE(h, nullptr);
  // The join orders the thread's plain write to other before the reads below, and keeps this stack
  // variable alive for as long as the thread uses it.
  EXPECT_EQ(os_thread_wait(h, -1, nullptr), 0);
  EXPECT_EQ(os_thread_exit(h), 0);
  EXPECT_GT(other, 0);
  EXPECT_NE(other, os_get_tid());
}

TEST(OsThread, WaitReturnsTheExitValue) {
  os_thread_t *h = os_thread_init("ret", return_arg, reinterpret_cast<void *>(0x1234), 0);
  ASSERT_NE(h, nullptr);
  void *out = nullptr;
  EXPECT_EQ(os_thread_wait(h, -1, &out), 0);
  EXPECT_EQ(out, reinterpret_cast<void *>(0x1234));
  // A joined handle answers at once with 0 and a zero result.
  out = reinterpret_cast<void *>(1);
  EXPECT_EQ(os_thread_wait(h, 0, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(os_thread_exit(h), 0);
}

TEST(OsThread, WaitTimesOutOnARunningThread) {
  pcond_t *e = pcond_init();
  ASSERT_NE(e, nullptr);
  os_thread_t *h = os_thread_init("blocked", wait_event, e, 0);
  ASSERT_NE(h, nullptr);
  // The code for a time-out is -2. A limit of 0 merely polls, and the thread cannot have ended
  // because the event is not signalled yet.
  EXPECT_EQ(os_thread_wait(h, 0, nullptr), -2);
  uint64_t t0 = mono_ms();
  EXPECT_EQ(os_thread_wait(h, 100, nullptr), -2);
  uint64_t took = mono_ms() - t0;
  // A wait that returned at once would miss the lower bound. One that ignored its limit would
  // never get here, since the signal comes later.
  EXPECT_GE(took, 50u);
  EXPECT_LE(took, 1000u);
  // A timed-out wait leaves the thread joinable, so the same handle can be waited on again.
  pcond_signal(e);
  void *out = nullptr;
  EXPECT_EQ(os_thread_wait(h, -1, &out), 0);
  EXPECT_EQ(out, reinterpret_cast<void *>(7));
  EXPECT_EQ(os_thread_exit(h), 0);
  pcond_exit(e);
}

// Released while running: the thread frees the handle when it ends (the
// leak checker of the sanitizer build sees any handle left behind).
TEST(OsThread, ReleasedWhileRunning) {
  pcond_t *e = pcond_init();
  ASSERT_NE(e, nullptr);
  static std::atomic<bool> ended;
  // A static is initialised just once per process, so a repeated run of the test would otherwise
  // start with the flag already true.
  ended = false;
  os_thread_t *h = os_thread_init("detached", [](void *p) -> void * {
    pcond_wait(static_cast<pcond_t *>(p), -1);
    ended = true;
    return nullptr;
  }, e, 0);
  ASSERT_NE(h, nullptr);
  // The -1 reports that the thread was still running. From here the handle belongs to the thread
  // and must not be touched by this test.
  EXPECT_EQ(os_thread_exit(h), -1);
  pcond_signal(e);
  EXPECT_TRUE(eventually(ended));
  os_sleep_ms(20);  // let its epilogue finish before the event goes
  pcond_exit(e);
}

TEST(OsThread, ReleasedAfterItEnded) {
  static std::atomic<bool> ended;
  ended = false;
  os_thread_t *h = os_thread_init("quick", [](void *) -> void * {
    ended = true;
    return nullptr;
  }, nullptr, 0);
  ASSERT_NE(h, nullptr);
  // The flag is set inside the thread function, before the handle is marked done, so it does not
  // prove that a release would find the thread ended. The loop on state closes that gap.
  EXPECT_TRUE(eventually(ended));
  while (!(h->state.load() & OS_THREAD_DONE)) os_sleep_ms(1);
  EXPECT_EQ(os_thread_exit(h), 0);  // done: the owner frees it
}

TEST(OsThread, ReturnEndsTheThreadWithAValue) {
  os_thread_t *h = os_thread_init("early", [](void *) -> void * {
    os_thread_return(reinterpret_cast<void *>(42));
  }, nullptr, 0);
  ASSERT_NE(h, nullptr);
  void *out = nullptr;
  EXPECT_EQ(os_thread_wait(h, -1, &out), 0);
  EXPECT_EQ(out, reinterpret_cast<void *>(42));
  EXPECT_EQ(os_thread_exit(h), 0);
}

// Makes stack unwinding visible: in a thread that never leaves its loop, this destructor can run
// only if cancellation unwinds the stack.
struct unwind_mark {
  std::atomic<bool> *flag;
  ~unwind_mark() { *flag = true; }
};

// A thread that does not end in time is cancelled; its stack unwinds and
// the handle is freed by the thread's own epilogue.
TEST(OsThread, WaitKillExitCancelsASlowThread) {
  static std::atomic<bool> unwound;
  unwound = false;
  os_thread_t *h = os_thread_init("slow", [](void *) -> void * {
    unwind_mark m{&unwound};
    for (;;) os_sleep_ms(10);
  }, nullptr, 0);
  ASSERT_NE(h, nullptr);
  uint64_t t0 = mono_ms();
  // This call also gives up the handle, so no release follows it, even though the result is the
  // time-out code.
  EXPECT_EQ(os_thread_wait_kill_exit(h, 100, nullptr), -2);
  EXPECT_GE(mono_ms() - t0, 50u);
  EXPECT_TRUE(eventually(unwound));
  os_sleep_ms(20);
}

TEST(OsThread, WaitKillExitOfAFinishedThread) {
  os_thread_t *h = os_thread_init("fine", return_arg, reinterpret_cast<void *>(5), 0);
  ASSERT_NE(h, nullptr);
  void *out = nullptr;
  EXPECT_EQ(os_thread_wait_kill_exit(h, 2000, &out), 0);
  EXPECT_EQ(out, reinterpret_cast<void *>(5));
}

TEST(OsThread, KillAfterJoinIsRefused) {
  os_thread_t *h = os_thread_init("joined", return_arg, nullptr, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(os_thread_wait(h, -1, nullptr), 0);
  // Once a thread is joined its pthread id is no longer valid, so the kill has to be refused. The
  // handle itself stays valid and still needs its release.
  EXPECT_EQ(os_thread_kill(h), -1);
  EXPECT_EQ(os_thread_exit(h), 0);
}

TEST(OsThread, NullNameOrFunctionFails) {
  EXPECT_EQ(os_thread_init(nullptr, return_arg, nullptr, 0), nullptr);
  EXPECT_EQ(os_thread_init("x", nullptr, nullptr, 0), nullptr);
}

// Returns the stack size that the new thread reads from its own attributes, so the tests see what
// was really granted. Asking for 0 leaves the size to the environment variable or the default; a
// result of 0 means that no thread could be started.
size_t stack_of(size_t asked) {
  size_t got = 0;
  os_thread_t *h = os_thread_init("stack", [](void *p) -> void * {
    pthread_attr_t a;
    pthread_getattr_np(pthread_self(), &a);
    pthread_attr_getstacksize(&a, static_cast<size_t *>(p));
    pthread_attr_destroy(&a);
    return nullptr;
  }, &got, asked);
  if (h == nullptr) return 0;
  os_thread_wait(h, -1, nullptr);
  os_thread_exit(h);
  return got;
}

TEST(OsThread, StackSizes) {
  const char *saved = getenv("QX_THREAD_STACK_SIZE");
  // Copied because the setenv and unsetenv calls below may invalidate the pointer that getenv
  // gave. Afterwards saved serves only to tell whether the variable existed.
  std::string keep = saved ? saved : "";
  unsetenv("QX_THREAD_STACK_SIZE");
  size_t def = stack_of(0);
  EXPECT_GE(def, 0x40000u);
  EXPECT_LT(def, 0x80000u);
  size_t asked = stack_of(0x100000);
  EXPECT_GE(asked, 0x100000u);
  EXPECT_LT(asked, 0x180000u);
  setenv("QX_THREAD_STACK_SIZE", "1m", 1);
  size_t env = stack_of(0);
  EXPECT_GE(env, 0x100000u);
  EXPECT_LT(env, 0x180000u);
  setenv("QX_THREAD_STACK_SIZE", "1k", 1);  // below the system minimum: raised
  size_t tiny = stack_of(0);
  EXPECT_GE(tiny, static_cast<size_t>(PTHREAD_STACK_MIN));
  EXPECT_LE(tiny, 0x40000u);
  // Even a request for one byte must give a running thread, since stack_of returns 0 when creation
  // fails.
  EXPECT_NE(stack_of(1), 0u);
  setenv("QX_THREAD_STACK_SIZE", "junk", 1);  // unreadable: the default
  size_t junk = stack_of(0);
  EXPECT_GE(junk, 0x40000u);
  EXPECT_LT(junk, 0x80000u);
  if (saved)
    setenv("QX_THREAD_STACK_SIZE", keep.c_str(), 1);
  else
    unsetenv("QX_THREAD_STACK_SIZE");
}

TEST(OsThread, ManyThreadsAtOnce) {
  os_thread_t *hs[16];
  for (intptr_t i = 0; i < 16; i++) {
    // The index travels inside the pointer, so a result delivered to the wrong handle would show
    // up as the wrong number.
    hs[i] = os_thread_init("many", return_arg, reinterpret_cast<void *>(i), 0);
    ASSERT_NE(hs[i], nullptr);
  }
  for (intptr_t i = 0; i < 16; i++) {
    void *out = nullptr;
    EXPECT_EQ(os_thread_wait(hs[i], -1, &out), 0);
    EXPECT_EQ(out, reinterpret_cast<void *>(i));
    EXPECT_EQ(os_thread_exit(hs[i]), 0);
  }
}

}  // namespace
