// Condition events: an auto-reset signalled flag with a condition variable,
// so a signal given before the wait still counts; waits take a time-out in ms.
#pragma once
#include <pthread.h>

#include "libpal/os/posix/os_mutex.h"

struct pcond_t {
  pthread_cond_t cond;
  mutex_t *mutex;  // heap mutex guarding signalled
  int signalled;   // set by a signal, cleared by the wait that consumes it
};

pcond_t *pcond_init();            // null on failure
void pcond_exit(pcond_t *event);  // null is ignored
int pcond_signal(pcond_t *event); // the wake call's result (0 on success)
int pcond_reset(pcond_t *event);  // returns 0
// 0 when signalled (the flag is cleared), -2 on time-out, -1 on another
// wait error; ms = -1 waits without a time limit.
int pcond_wait(pcond_t *event, int ms);
