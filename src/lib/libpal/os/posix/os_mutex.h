// Mutexes: thin wrappers over the system mutex, embedded in a caller's record
// or allocated on the heap, and a scoped guard for C++ callers.
#pragma once
#include <pthread.h>

struct mutex_t {
  pthread_mutex_t m;
};

// A mutex that needs no init call: for locks with static storage that
// threads may still take while the process shuts down.
#define MUTEX_INITIALIZER {PTHREAD_MUTEX_INITIALIZER}

int mutex_init(mutex_t *m);  // returns 0
void mutex_exit(mutex_t *m);
mutex_t *mutex_malloc();     // null when allocation or init fails
void mutex_free(mutex_t *m); // null is ignored

// True when the system call succeeded.
bool mutex_lock(mutex_t *m);
bool mutex_unlock(mutex_t *m);
bool mutex_trylock(mutex_t *m);

// Holds a mutex for one scope; a null mutex is not locked.
class mutex_guard_t {
 public:
  explicit mutex_guard_t(mutex_t *m) : m_(m) {
    if (m_) mutex_lock(m_);
  }
  ~mutex_guard_t() {
    if (m_) mutex_unlock(m_);
  }
  mutex_guard_t(const mutex_guard_t &) = delete;
  mutex_guard_t &operator=(const mutex_guard_t &) = delete;

 private:
  mutex_t *m_;
};
