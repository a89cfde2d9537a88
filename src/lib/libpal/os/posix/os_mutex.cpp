// Mutexes over pthread mutexes with default attributes; heap mutexes come
// from the allocator hooks.
#include "libpal/os/posix/os_mutex.h"

#include "libpal/memory/os_malloc.h"

// Passes calls through to pthread and turns lock results into bools. A mutex from mutex_init ends
// with mutex_exit, one from mutex_malloc with mutex_free, which also releases its memory.
int mutex_init(mutex_t *m) {
  pthread_mutex_init(&m->m, nullptr);
  return 0;
}

void mutex_exit(mutex_t *m) { pthread_mutex_destroy(&m->m); }

mutex_t *mutex_malloc() {
  auto *m = static_cast<mutex_t *>(os_malloc(sizeof(mutex_t)));
  if (m == nullptr) return nullptr;
  // After a failed init there is no mutex to destroy, only memory to give back.
  if (pthread_mutex_init(&m->m, nullptr) != 0) {
    os_free(m);
    return nullptr;
  }
  return m;
}

void mutex_free(mutex_t *m) {
  if (m == nullptr) return;
  pthread_mutex_destroy(&m->m);
  os_free(m);
}

bool mutex_lock(mutex_t *m) { return pthread_mutex_lock(&m->m) == 0; }
bool mutex_unlock(mutex_t *m) { return pthread_mutex_unlock(&m->m) == 0; }
// False also when the mutex is already held; it does not wait.
bool mutex_trylock(mutex_t *m) { return pthread_mutex_trylock(&m->m) == 0; }
