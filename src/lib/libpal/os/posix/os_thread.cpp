// Threads over pthreads: a start record carries the name into the new thread,
// which registers it; the handle is freed by whichever party comes last.
#include "libpal/os/posix/os_thread.h"
#include "libpal/os/posix/os_env.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_clock.h"
#include "libpal/os/posix/os_thread_name.h"
#include "libpal/os/posix/pl_clock.h"
#include "liblog/log2.h"

namespace {

constexpr size_t kStackFloor = 0x10000;

struct start_rec_t {
  char name[256];
  uint64_t cpu_mask;  // stored, never applied
  os_thread_proc_t func;
  void *arg;
  os_thread_t *h;
};

void handle_free(os_thread_t *h) {
  h->~os_thread_t();
  os_free(h);
}

// Runs when the thread's body ends, also through os_thread_return or a
// cancellation (both unwind the stack): drop the name, mark the handle done
// and free it when its owner has already let go.
struct thread_epilogue {
  os_thread_t *h;
  ~thread_epilogue() {
    os_thread_name_del();
    if (h->state.fetch_or(OS_THREAD_DONE, std::memory_order_acq_rel) & OS_THREAD_OWNER_GONE) handle_free(h);
  }
};

void *thread_start(void *p) {
  auto *rec = static_cast<start_rec_t *>(p);
  os_thread_name_set(rec->name);
  os_thread_proc_t func = rec->func;
  void *arg = rec->arg;
  thread_epilogue done{rec->h};
  os_free(rec);
  return func(arg);
}

size_t stack_size_for(size_t asked) {
  size_t size = asked;
  if (size == 0) {
    int64_t env = os_getenv_int64("QX_THREAD_STACK_SIZE");
    if (env > 0) {
      size = static_cast<size_t>(env);
      PL_LOG(LOG_LV_VERB, "pal", "QX_ENV_STACK_SIZE=%d", static_cast<int>(env));
    } else {
      size = OS_THREAD_STACK_DEFAULT;
    }
  }
  // The system refuses stacks below its minimum, and the thread's static TLS
  // comes out of the stack too: a tiny setting gets a floor.
  return std::max({size, static_cast<size_t>(PTHREAD_STACK_MIN), kStackFloor});
}

int create(pthread_t *t, size_t stack, start_rec_t *rec) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack);
  int ret = pthread_create(t, &attr, thread_start, rec);
  pthread_attr_destroy(&attr);
  return ret;
}

}  // namespace

int os_get_tid() { return static_cast<int>(gettid()); }
int os_get_pid() { return static_cast<int>(getpid()); }

os_thread_t *os_thread_init2(const char *name, os_thread_proc_t func, void *arg, size_t stack_size,
                             const uint64_t *cpu_mask) {
  PL_ASSERT_RET_TAG("pal", name != NULL, "name!=NULL", nullptr);
  PL_ASSERT_RET_TAG("pal", func != NULL, "func!=NULL", nullptr);
  auto *rec = static_cast<start_rec_t *>(os_malloc0(sizeof(start_rec_t)));
  if (rec == nullptr) return nullptr;
  void *mem = os_malloc0(sizeof(os_thread_t));
  if (mem == nullptr) {
    os_free(rec);
    return nullptr;
  }
  auto *h = new (mem) os_thread_t{};
  strncpy(rec->name, name, sizeof rec->name - 1);
  rec->func = func;
  rec->arg = arg;
  rec->h = h;
  if (cpu_mask != nullptr) rec->cpu_mask = *cpu_mask;

  size_t stack = stack_size_for(stack_size);
  int ret = create(&h->thread, stack, rec);
  // Too small for the thread's static TLS: the default size then.
  if (ret == EINVAL && stack < OS_THREAD_STACK_DEFAULT) ret = create(&h->thread, OS_THREAD_STACK_DEFAULT, rec);
  if (ret != 0) {
    errno = ret;
    PL_LOG(int(LOG_LV_ERR) | LOG_FLAG_ERRNO, "pal", "pthread_create name:%s error: ", name);
    os_free(rec);
    handle_free(h);
    return nullptr;
  }
  return h;
}

os_thread_t *os_thread_init(const char *name, os_thread_proc_t func, void *arg, size_t stack_size) {
  return os_thread_init2(name, func, arg, stack_size, nullptr);
}

// Polls the done flag every millisecond, then joins (which is then brief).
int os_thread_wait(os_thread_t *h, int ms, void **out) {
  PL_ASSERT_RET(h != NULL, -1);
  if (h->state.load(std::memory_order_acquire) & OS_THREAD_RELEASED) {
    if (out) *out = nullptr;
    return 0;
  }
  uint64_t start = os_mclock_ms();
  while (!(h->state.load(std::memory_order_acquire) & OS_THREAD_DONE)) {
    if (ms != -1 && os_mclock_ms() - start >= static_cast<uint64_t>(ms < 0 ? 0 : ms)) return -2;
    os_sleep_ms(1);
  }
  void *value = nullptr;
  int ret = pthread_join(h->thread, &value);
  if (ret != 0) {
    PL_LOG(LOG_LV_WARN, "pal", "pthread_join ret=%d failed", ret);
    pthread_detach(h->thread);
    h->state.fetch_or(OS_THREAD_RELEASED, std::memory_order_acq_rel);
    return -1;
  }
  h->state.fetch_or(OS_THREAD_RELEASED, std::memory_order_acq_rel);
  if (out) *out = value;
  return 0;
}

int os_thread_exit(os_thread_t *h) {
  if (h == nullptr) return -1;
  if (!(h->state.load(std::memory_order_acquire) & OS_THREAD_RELEASED)) {
    pthread_detach(h->thread);
    h->state.fetch_or(OS_THREAD_RELEASED, std::memory_order_acq_rel);
  }
  // After this exchange a running thread may free the handle at any time.
  if (h->state.fetch_or(OS_THREAD_OWNER_GONE, std::memory_order_acq_rel) & OS_THREAD_DONE) {
    handle_free(h);
    return 0;
  }
  return -1;
}

int os_thread_kill(os_thread_t *h) {
  // A joined or detached thread's id may already name nothing.
  if (h == nullptr || (h->state.load(std::memory_order_acquire) & OS_THREAD_RELEASED)) return -1;
  return pthread_cancel(h->thread) == 0 ? 0 : -1;
}

int os_thread_wait_kill_exit(os_thread_t *h, int ms, void **out) {
  int r = os_thread_wait(h, ms, out);
  if (r != 0) os_thread_kill(h);
  os_thread_exit(h);
  return r;
}

void os_thread_return(void *value) { pthread_exit(value); }
