// Condition events over a pthread condition variable and a heap mutex;
// deadlines are on the realtime clock, the condition variable's default.
#include "libpal/os/posix/os_pcond.h"

#include <cerrno>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_clock.h"
#include "liblog/log2.h"

pcond_t *pcond_init() {
  auto *e = static_cast<pcond_t *>(os_malloc0(sizeof(pcond_t)));
  if (e == nullptr) return nullptr;
  e->mutex = mutex_malloc();
  if (e->mutex == nullptr) {
    os_free(e);
    return nullptr;
  }
  if (pthread_cond_init(&e->cond, nullptr) != 0) {
    mutex_free(e->mutex);
    os_free(e);
    return nullptr;
  }
  e->signalled = 0;
  return e;
}

void pcond_exit(pcond_t *event) {
  if (event == nullptr) return;
  mutex_free(event->mutex);
  pthread_cond_destroy(&event->cond);
  os_free(event);
}

int pcond_signal(pcond_t *event) {
  mutex_guard_t g(event->mutex);
  event->signalled = 1;
  return pthread_cond_signal(&event->cond);
}

int pcond_reset(pcond_t *event) {
  mutex_guard_t g(event->mutex);
  event->signalled = 0;
  return 0;
}

int pcond_wait(pcond_t *event, int ms) {
  struct timespec deadline;
  if (ms != -1) os_time_after_ms(&deadline, ms);
  mutex_guard_t g(event->mutex);
  // The loop absorbs spurious wake-ups: only the flag ends a wait early.
  while (!event->signalled) {
    int ret = ms == -1 ? pthread_cond_wait(&event->cond, &event->mutex->m)
                       : pthread_cond_timedwait(&event->cond, &event->mutex->m, &deadline);
    if (ret == 0) continue;
    if (ret == ETIMEDOUT) return -2;
    PL_LOG(LOG_LV_ERR, "pal", "pthread_cond_timedwait error ret=%d", ret);
    return -1;
  }
  event->signalled = 0;
  return 0;
}
