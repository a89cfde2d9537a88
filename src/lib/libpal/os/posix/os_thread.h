// Threads created with a registered name and a configurable stack, waited
// for with a time-out in milliseconds; thread and process ids.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

using os_thread_proc_t = void *(*)(void *arg);

// A thread handle. state holds the OS_THREAD_* bits; the party (the finishing
// thread or the owner releasing the handle) whose bit completes the pair
// DONE|OWNER_GONE frees it, so it is freed exactly once.
struct os_thread_t {
  pthread_t thread;
  std::atomic<unsigned> state;
};

enum : unsigned {
  OS_THREAD_DONE = 0x1,        // the thread's body has ended
  OS_THREAD_RELEASED = 0x2,    // the system thread was joined or detached
  OS_THREAD_OWNER_GONE = 0x4,  // the owner released the handle
};

constexpr size_t OS_THREAD_STACK_DEFAULT = 0x40000;

int os_get_tid();  // the calling thread's kernel thread id
int os_get_pid();

// Starts func(arg) in a new thread named name (cut at 255 characters).
// stack_size 0 takes QX_THREAD_STACK_SIZE, else 256 KiB. The CPU mask is
// stored and not applied. Null on failure.
os_thread_t *os_thread_init2(const char *name, os_thread_proc_t func, void *arg, size_t stack_size,
                             const uint64_t *cpu_mask);
os_thread_t *os_thread_init(const char *name, os_thread_proc_t func, void *arg, size_t stack_size);
// 0 when the thread ended (its exit value in *out), -2 when ms passed first
// (-1: no limit), -1 when the join failed. The handle must still be released.
int os_thread_wait(os_thread_t *h, int ms, void **out);
// Releases the handle: 0 when the thread had ended and the handle is freed,
// -1 when it still runs (it frees the handle when it ends).
int os_thread_exit(os_thread_t *h);
int os_thread_kill(os_thread_t *h);  // requests cancellation; 0 or -1
// Waits; when the wait fails cancels the thread; releases the handle.
int os_thread_wait_kill_exit(os_thread_t *h, int ms, void **out);
[[noreturn]] void os_thread_return(void *value);
