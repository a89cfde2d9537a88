// The socket event thread "sock_listen": one poller for many sockets, their
// events dispatched to callbacks, listening sockets accepted, idle ones dropped.
#pragma once
#include <cstdint>

#include "libpal/network/sock.h"
#include "libpal/os/posix/os_thread.h"

enum : int { SOCK_ECTX_PLAIN = 1, SOCK_ECTX_LISTEN = 2, SOCK_ECTX_DATA = 3 };

// A negative result of a data socket's callback drops its record.
using sock_event_proc_t = int (*)(os_socket_t sock, int events, void *user);
using sock_accept_proc_t = int (*)(os_socket_t client, const os_ipaddr_t *peer, void *user);
using sock_tick_proc_t = void (*)(void *arg);

struct sock_ectx_t {
  int type;
  sock_event_proc_t proc;
  void *user;
  os_socket_t sock;
  uint64_t last_ms;  // last activity
  int active;
  // listening sockets only
  char name[64];
  sock_accept_proc_t accept_proc;
  os_thread_proc_t work_proc;  // run in a thread "<name>_work" with the client socket as argument
};

// Starts the poller and the thread once (then waits 1 s); 0, or -1.
int sock_env_init();
// Idle time-outs (ms, 0 none) for active and inactive records, and a
// callback called after every wait of the thread.
int sock_env_set(int active_ms, int inactive_ms, sock_tick_proc_t tick, void *arg);
// Stops the thread and frees the poller and the records; 0, also when
// nothing was started and when called again.
int sock_env_exit();
// Watches a data socket: the record, or none (the socket is then closed).
sock_ectx_t *sock_add_event(os_socket_t sock, int events, sock_event_proc_t proc, void *user);
// Watches a listening socket: each client goes to accept_proc when given,
// else to work_proc in a thread of its own. The record, or none.
sock_ectx_t *sock_add_listen(os_socket_t sock, const char *name, sock_accept_proc_t accept_proc,
                             os_thread_proc_t work_proc, void *user);
// Removes a data socket's record (the socket stays open); 0, or -1.
int sock_del_event_proc(sock_ectx_t *rec);
