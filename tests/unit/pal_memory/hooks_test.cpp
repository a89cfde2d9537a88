// Allocator hooks: replacement of the three hooks, failure reports of the
// default hooks, the zeroing and copying wrappers and the allocating printers.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libpal/memory/os_malloc.h"

// The sanitizer must let a refused allocation return null, as the system does.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Checks that allocations pass through three replaceable hooks, and what the default hooks print
// when the system refuses a request. Counting hooks are swapped in for one test and the defaults
// restored before it ends, because the hooks are global to the process. Failure tests capture
// stderr around a call and count the expected message with the helper here, which resumes one
// character after each hit. Variadic helpers build the va_list that the printing functions take.
static size_t count_of(const std::string &hay, const std::string &needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) n++;
  return n;
}

static int g_mallocs, g_reallocs, g_frees;
static void *count_malloc(size_t n) {
  g_mallocs++;
  return malloc(n);
}
static void *count_realloc(void *p, size_t n) {
  g_reallocs++;
  return realloc(p, n);
}
static void count_free(void *p) {
  // Freeing null is not counted, so the total matches blocks really released.
  if (p) g_frees++;
  free(p);
}

TEST(Hooks, ReplacedHooksServeEveryWrapper) {
  pl_malloc_init(count_malloc, count_realloc, count_free);
  // The counters restart after the hooks are installed, so only the calls below are counted.
  g_mallocs = g_reallocs = g_frees = 0;
  char *s = os_strdup("abc");
  char *t = nullptr;
  EXPECT_EQ(os_asprintf(&t, "%d", 7), 1);
  s = static_cast<char *>(os_realloc(s, 64));
  void *z = os_calloc(4, 4);
  // 100 characters exceed the string's in-place storage, so this makes two allocations: the object
  // and its text.
  auto *str = new std::string(100, 'x');  // C++ allocations go through the hooks too
  delete str;
  os_free(s);
  os_free(t);
  os_free(z);
  // All blocks are released by now, and the default hooks are back before the checks run.
  pl_malloc_init(_malloc, _realloc, _free);
  // One each for the strdup, the asprintf and the calloc, plus two for the string.
  EXPECT_EQ(g_mallocs, 5);
  EXPECT_EQ(g_reallocs, 1);
  EXPECT_EQ(g_frees, 5);
}

TEST(Hooks, NullHookIsAFailedAssertion) {
  // The statement runs in a child process, so the parent keeps its hooks; the brackets are escaped
  // because the pattern is a regular expression.
  EXPECT_DEATH(pl_malloc_init(nullptr, _realloc, _free), "expr\\[m!=NULL\\]: assert failed");
  EXPECT_DEATH(pl_malloc_init(_malloc, nullptr, _free), "expr\\[r!=NULL\\]: assert failed");
  EXPECT_DEATH(pl_malloc_init(_malloc, _realloc, nullptr), "expr\\[f!=NULL\\]: assert failed");
}

TEST(Hooks, DefaultHooksReportAFailureAndReturnNull) {
  // 2^62 bytes is beyond what a 64-bit process can map, so the request is certain to be refused.
  const size_t huge = (size_t)1 << 62;
  CaptureStderr();
  EXPECT_EQ(os_malloc(huge), nullptr);
  std::string log = GetCapturedStderr();
  EXPECT_EQ(count_of(log, "size=" + std::to_string(huge) + " malloc failed"), 1u) << log;

  char *p = os_strdup("keep");
  CaptureStderr();
  EXPECT_EQ(os_realloc(p, huge), nullptr);
  log = GetCapturedStderr();
  EXPECT_EQ(count_of(log, " size=" + std::to_string(huge) + " realloc failed"), 1u) << log;
  EXPECT_NE(log.find("ptr="), std::string::npos);
  EXPECT_STREQ(p, "keep");  // the old block stays
  os_free(p);
  EXPECT_EQ(os_malloc0(huge), nullptr);
  // The allocation has to fail before any copying, since the source holds only two bytes.
  EXPECT_EQ(os_memdup("x", huge), nullptr);
}

TEST(Hooks, EveryRealloc0CallLogsOnce) {
  CaptureStderr();
  char *p = static_cast<char *>(os_realloc0(nullptr, 4));
  memcpy(p, "abc", 4);
  p = static_cast<char *>(os_realloc0(p, 4096));
  std::string log = GetCapturedStderr();
  // One message per call, including the first one, which starts from a null pointer.
  EXPECT_EQ(count_of(log, "_realloc not support extend mem clear 0"), 2u) << log;
  EXPECT_STREQ(p, "abc");
  os_free(p);
}

TEST(Wrappers, ZeroedAndCopiedBlocks) {
  for (auto fn : {os_malloc0, os_malloc0_direct}) {
    auto *b = static_cast<unsigned char *>(fn(256));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 256; i++) ASSERT_EQ(b[i], 0);
    os_free(b);
  }
  const char data[] = {'a', 0, 'b'};
  auto *d = static_cast<char *>(os_memdup(data, 3));
  // The embedded zero shows that the copy goes by length and not by terminator.
  EXPECT_EQ(memcmp(d, data, 3), 0);
  os_free(d);
  EXPECT_EQ(os_strndup(nullptr, 3), nullptr);
  EXPECT_EQ(os_strnlen(nullptr, 3), 0u);
  os_free(nullptr);  // ignored
}

static void *arena_alloc(void *ctx, size_t n) {
  // The context pointer carries the counter, which proves that it reaches the allocator unchanged.
  ++*static_cast<int *>(ctx);
  return os_malloc(n);
}

static int via_imp(char **out, void *alloc, void *ctx, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The allocator is handed over as a plain void pointer together with its context.
  int n = os_vasprintf_imp(out, fmt, ap, alloc, ctx);
  va_end(ap);
  return n;
}

static int via_hook(char **out, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = os_vasprintf_hook(out, fmt, ap);
  va_end(ap);
  return n;
}

TEST(Printers, ContextAllocatorAndHookVariant) {
  int calls = 0;
  char *out = nullptr;
  // "ab-" is 3 characters and the padded number 5, so the result is 8 without the NUL.
  EXPECT_EQ(via_imp(&out, reinterpret_cast<void *>(&arena_alloc), &calls, "%s-%05d", "ab", 42), 8);
  EXPECT_EQ(calls, 1);
  EXPECT_STREQ(out, "ab-00042");
  os_free(out);
  std::string big(10000, 'q');
  EXPECT_EQ(via_hook(&out, "%s!", big.c_str()), 10001);
  EXPECT_EQ(strlen(out), 10001u);
  os_free(out);
  // A non-null start value shows that the failing call itself resets the pointer.
  out = reinterpret_cast<char *>(1);
  EXPECT_EQ(via_imp(&out, nullptr, nullptr, "x"), -1);  // no allocator: nothing made
  EXPECT_EQ(out, nullptr);
}
