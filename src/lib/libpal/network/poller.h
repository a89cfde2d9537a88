// The poller: many sockets watched for readiness from one thread, with a
// callback per ready one; the public calls dispatch through a back end's table.
#pragma once
#include <cstdint>

#include "libpal/network/sock.h"

enum : uint16_t { OS_POLLER_TYPE_SELECT = 5 };

// Kinds of watched objects; the only back end treats every handle as a socket.
enum : int {
  OS_POLLER_OBJECT_SOCK = 1,
  OS_POLLER_OBJECT_PIPE = 2,
  OS_POLLER_OBJECT_PROC = 3,
};

// Event bits. 0x10 is a mode granted only when os_poller_support says so,
// which the only back end never does; the error bit is reported, never asked.
enum : int {
  OS_POLLER_EV_RECV = 0x1,
  OS_POLLER_EV_SEND = 0x2,
  OS_POLLER_EV_ONESHOT = 0x20,  // removed from the poller before its first delivery
  OS_POLLER_EV_ERROR = 0x200,   // the socket has a pending error
};

struct os_poller_object_t {
  int type;
  os_socket_t sock;  // descriptor + 1
};

struct os_poller_t;
// Called once per ready object of a pass; the result is not used.
using os_poller_func_t = int (*)(os_poller_t *poller, os_poller_object_t *object, int events, void *user);

struct os_poller_event_t {
  int fd;
  int events;
  void *user;
};

// The record a back end allocates (its own fields follow) and frees.
struct os_poller_t {
  void *priv;
  uint16_t type;
  uint16_t supported;
  void (*exit)(os_poller_t *poller);
  void (*kill)(os_poller_t *poller);
  void (*spak)(os_poller_t *poller);
  int (*wait)(os_poller_t *poller, os_poller_func_t func, int ms);
  bool (*insert)(os_poller_t *poller, const os_poller_object_t *object, int events, void *user);
  bool (*remove)(os_poller_t *poller, const os_poller_object_t *object);
  bool (*modify)(os_poller_t *poller, const os_poller_object_t *object, int events, void *user);
  void (*attach)(os_poller_t *poller);
};

// The only back end: a wait over the registered list with a wake-up socket
// pair. None on failure.
os_poller_t *os_poller_select_init();

os_poller_t *os_poller_init(void *priv);
void *os_poller_priv(const os_poller_t *poller);
int os_poller_type(const os_poller_t *poller);
// True when every requested bit is supported.
bool os_poller_support(const os_poller_t *poller, int events);
bool os_poller_insert(os_poller_t *poller, const os_poller_object_t *object, int events, void *user);
bool os_poller_remove(os_poller_t *poller, const os_poller_object_t *object);
bool os_poller_modify(os_poller_t *poller, const os_poller_object_t *object, int events, void *user);
// Events delivered, 0 on time-out or a wake-up, -1 after a kill or a failure.
// ms < 0 waits for ever; ms 0 looks once.
int os_poller_wait(os_poller_t *poller, os_poller_func_t func, int ms);
// Any thread: wakes a waiting thread (its wait returns 0).
void os_poller_spak(os_poller_t *poller);
// Any thread: the current or next wait returns -1.
void os_poller_kill(os_poller_t *poller);
// Kills, then frees the poller.
void os_poller_exit(os_poller_t *poller);
void os_poller_attach(os_poller_t *poller);
