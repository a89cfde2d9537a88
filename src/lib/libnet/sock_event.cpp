// The socket event thread: waits on one poller, hands each ready socket to
// its record's callback, accepts on listening sockets, drops idle records
// and stops at sock_env_exit.
#include "libnet/sock_event.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "liblog/log2.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/memory/lbuf.h"
#include "libpal/network/poller.h"
#include "libpal/os/posix/os_clock.h"
#include "libpal/os/posix/pl_clock.h"

namespace {

// Runs one background thread that waits on a poller and turns readiness into callbacks on records
// taken from a pool. The poller hands back the record pointer given at insertion, and the
// dispatcher checks that it is still in the pool before touching it. Poller, pool and settings sit
// in one global environment under a recursive lock, which is also held while callbacks run, so a
// slow callback delays additions and removals. Initialization must come before records are added,
// and shutdown invalidates every record pointer still held.
constexpr int kWaitMs = 1000;
constexpr int kEdgeMode = 0x10;  // asked for only where the poller grants it

struct sock_env_t {
  os_poller_t *poller;
  os_thread_t *thread;
  lbuf_t *pool;
  // Atomic because the thread reads it without taking g_lock.
  std::atomic<int> stop;
  int active_idle_ms;
  int inactive_idle_ms;
  sock_tick_proc_t tick;
  void *tick_arg;
};

// Zero at program start; a non-null poller is the mark that the environment is running.
sock_env_t g_env;
// Guards the records: the thread's callbacks and idle drops against
// additions and removals from other threads. Recursive, so that a callback
// may add or drop records itself. Static, so that it outlives every user.
std::recursive_mutex g_lock;

// Removes and frees a data record; the lock is held.
void del_locked(sock_ectx_t *rec) {
  // Taken out of the poller before the memory is freed, so the poller keeps no pointer to a freed
  // record. The socket itself is not closed here.
  os_poller_object_t obj{OS_POLLER_OBJECT_SOCK, rec->sock};
  os_poller_remove(g_env.poller, &obj);
  lbuf_free(g_env.pool, rec);
}

// Looks the pointer up in the pool without reading through it, so it may be asked about a record
// that was already freed.
bool live_locked(const sock_ectx_t *rec) { return g_env.pool != nullptr && lbuf_has_item(g_env.pool, rec); }

// Accepts until os_socket_accept gives 0. With edge mode one event can stand for several waiting
// clients, and those left behind would raise no further event.
void accept_clients(sock_ectx_t *rec) {
  for (;;) {
    os_ipaddr_t peer{};
    os_socket_t client = os_socket_accept(rec->sock, &peer);
    if (client == 0) return;
    if (rec->accept_proc != nullptr) {
      // The client socket now belongs to accept_proc; its result is not looked at.
      rec->accept_proc(client, &peer, rec->user);
      continue;
    }
    char name[128];
    snprintf(name, sizeof name, "%s_work", rec->name);
    // The client socket travels in the thread argument and belongs to work_proc once the thread
    // exists. If the thread can't be created, the socket is closed here and the loop goes on to
    // the next client.
    os_thread_t *t = os_thread_init(name, rec->work_proc, (void *)(intptr_t)client, 0);
    if (t == nullptr) {
      PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "net", "os_thread_init error: ");
      os_socket_exit(client);
      continue;
    }
    os_thread_exit(t);  // the thread frees its handle when it ends
  }
}

int sock_events_callback(os_poller_t *, os_poller_object_t *obj, int events, void *user) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  auto *rec = static_cast<sock_ectx_t *>(user);
  if (rec == nullptr || !live_locked(rec)) return 0;  // dropped while the pass slept
  PL_LOG(LOG_LV_VERB, "net", "sock=%ld events=0x%x type=%d\n", (long)obj->sock, events, rec->type);
  switch (rec->type) {
    case SOCK_ECTX_DATA:
      // A new record starts with active at 1 and is measured against active_idle_ms; from its
      // first event on, inactive_idle_ms applies.
      rec->active = 0;
      rec->last_ms = os_mclock_ms();
      // The callback may have dropped its own record through sock_del_event_proc, so the pool is
      // asked again before the record is freed.
      if (rec->proc(rec->sock, events, rec->user) < 0 && live_locked(rec)) del_locked(rec);
      break;
    case SOCK_ECTX_PLAIN: rec->proc(rec->sock, events, rec->user); break;
    case SOCK_ECTX_LISTEN:
      if (rec->accept_proc == nullptr) PL_ASSERT_RET_TAG("net", rec->work_proc != nullptr, "ectx->work_proc", 0);
      accept_clients(rec);
      break;
    default: PL_LOG(LOG_LV_ERR, "net", "invalid type=%d\n", rec->type);
  }
  return 0;
}

void drop_idle() {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  if (g_env.active_idle_ms <= 0 && g_env.inactive_idle_ms <= 0) return;
  const uint64_t now = os_mclock_ms();
  // Collected first and freed afterwards, so that the pool doesn't change under its iterator.
  std::vector<sock_ectx_t *> idle;
  lbuf_iter_t it;
  lbuf_iter_init(g_env.pool, &it);
  while (auto *rec = static_cast<sock_ectx_t *>(lbuf_iter_next(&it))) {
    if (rec->type != SOCK_ECTX_DATA) continue;
    int limit = rec->active ? g_env.active_idle_ms : g_env.inactive_idle_ms;
    // The limit is inclusive: with 5000 ms and last activity at 10000, the record goes at 15000. A
    // limit of 0 or less keeps its group of records.
    if (limit > 0 && now - rec->last_ms >= (uint64_t)limit) idle.push_back(rec);
  }
  for (sock_ectx_t *rec : idle) del_locked(rec);
}

void *sock_events_thread(void *) {
  PL_LOG(LOG_LV_VERB, "net", "==>\n");
  for (;;) {
    int r = os_poller_wait(g_env.poller, sock_events_callback, kWaitMs);
    // Tested straight after the wait, so that no idle pass or tick runs once a stop is requested.
    if (g_env.stop.load()) break;
    if (r < 0) {
      PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "net", "os_poller_wait error: ");
      os_sleep_ms(10);  // a lasting fault must not spin the thread
    }
    drop_idle();
    if (g_env.tick) g_env.tick(g_env.tick_arg);
  }
  PL_LOG(LOG_LV_VERB, "net", "<==\n");
  return nullptr;
}

// Needs the lock held. The slab is zeroed, so callbacks that the caller doesn't set stay null.
sock_ectx_t *new_record_locked(int type, os_socket_t sock) {
  if (g_env.pool == nullptr) return nullptr;
  auto *rec = static_cast<sock_ectx_t *>(lbuf_slab_malloc0(g_env.pool));
  if (rec == nullptr) return nullptr;
  rec->type = type;
  rec->sock = sock;
  // Starts the idle time now; a zero here would make the record look long overdue.
  rec->last_ms = os_mclock_ms();
  rec->active = 1;
  return rec;
}

// The record must be filled in before this call, since events can arrive as soon as it is
// inserted. On false it is not in the poller, and the caller frees it.
bool watch_locked(sock_ectx_t *rec, int events) {
  if (os_poller_support(g_env.poller, kEdgeMode)) events |= kEdgeMode;
  os_poller_object_t obj{OS_POLLER_OBJECT_SOCK, rec->sock};
  if (!os_poller_insert(g_env.poller, &obj, events, rec)) return false;
  os_poller_spak(g_env.poller);
  return true;
}

}  // namespace

int sock_env_init() {
  {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (g_env.poller != nullptr) return 0;
    g_env.poller = os_poller_init(nullptr);
    if (g_env.poller == nullptr) {
      PL_LOG(LOG_LV_CRIT | LOG_FLAG_NOEXIT, "net", "os_poller_init failed\n");
      return -1;
    }
    os_poller_attach(g_env.poller);
    // The pool comes before the thread, which drops idle records from it.
    lbuf_cfg_t cfg{"events", nullptr, nullptr, nullptr, sizeof(sock_ectx_t)};
    g_env.pool = lbuf_init(&cfg);
    if (g_env.pool == nullptr) PL_LOG(LOG_LV_CRIT | LOG_FLAG_NOEXIT, "net", "lbuf_init failed\n");
    // Cleared before the thread starts, because a 1 left by an earlier sock_env_exit would end the
    // new thread after its first wait.
    g_env.stop.store(0);
    g_env.thread = os_thread_init("sock_listen", sock_events_thread, nullptr, 0);
    if (g_env.thread == nullptr) {
      PL_LOG(LOG_LV_CRIT | LOG_FLAG_NOEXIT, "net", "os_thread_init failed\n");
      os_poller_exit(g_env.poller);
      // Back to null, so that a later call can try again.
      g_env.poller = nullptr;
      if (g_env.pool) lbuf_exit(g_env.pool);
      g_env.pool = nullptr;
      return -1;
    }
  }
  // Slept outside the lock, so the new thread and other callers can work meanwhile.
  os_sleep(1);
  return 0;
}

int sock_env_set(int active_ms, int inactive_ms, sock_tick_proc_t tick, void *arg) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  g_env.active_idle_ms = active_ms;
  g_env.inactive_idle_ms = inactive_ms;
  g_env.tick = tick;
  g_env.tick_arg = arg;
  return 0;
}

int sock_env_exit() {
  PL_LOG(LOG_LV_VERB, "net", "==>\n");
  os_thread_t *thread;
  {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (g_env.poller == nullptr) return 0;
    PL_LOG(LOG_LV_VERB, "net", "==>\n");
    // Set before the poller is killed, so that a wait that returns because of it finds the flag.
    g_env.stop.exchange(1);
    os_poller_kill(g_env.poller);
    thread = g_env.thread;
    g_env.thread = nullptr;
  }
  // Waited for outside the lock: a callback that runs now may still take it.
  int r = os_thread_wait_kill_exit(thread, kWaitMs, nullptr);
  if (r != 0) PL_LOG(LOG_LV_ERR, "net", "os_thread_wait_kill_exit ret=%d error=%d\n", r, errno);
  std::lock_guard<std::recursive_mutex> g(g_lock);
  os_poller_exit(g_env.poller);
  g_env.poller = nullptr;
  // Releases all remaining records at once. With the pool null, live_locked then answers false for
  // any old pointer.
  if (g_env.pool) lbuf_exit(g_env.pool);
  g_env.pool = nullptr;
  g_env.tick = nullptr;
  return 0;
}

// Takes over the socket in every outcome: on failure, also when the environment isn't running, it
// is closed here.
sock_ectx_t *sock_add_event(os_socket_t sock, int events, sock_event_proc_t proc, void *user) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  sock_ectx_t *rec = g_env.poller ? new_record_locked(SOCK_ECTX_DATA, sock) : nullptr;
  if (rec != nullptr) {
    rec->proc = proc;
    rec->user = user;
    if (watch_locked(rec, events)) return rec;
    lbuf_free(g_env.pool, rec);
  }
  if (sock != 0) os_socket_exit(sock);
  return nullptr;
}

// Unlike sock_add_event, a failure leaves the socket open and with the caller. At least one of the
// two procs is required, and accept_proc wins when both are given.
sock_ectx_t *sock_add_listen(os_socket_t sock, const char *name, sock_accept_proc_t accept_proc,
                             os_thread_proc_t work_proc, void *user) {
  if (accept_proc == nullptr && work_proc == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> g(g_lock);
  sock_ectx_t *rec = g_env.poller ? new_record_locked(SOCK_ECTX_LISTEN, sock) : nullptr;
  if (rec == nullptr) return nullptr;
  snprintf(rec->name, sizeof rec->name, "%s", name ? name : "sock");
  rec->accept_proc = accept_proc;
  rec->work_proc = work_proc;
  rec->user = user;
  if (watch_locked(rec, OS_POLLER_EV_RECV)) return rec;
  lbuf_free(g_env.pool, rec);
  return nullptr;
}

int sock_del_event_proc(sock_ectx_t *rec) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  // The order matters: the type is read only after the pool has confirmed the record. Listening
  // records are refused with -1.
  PL_ASSERT_RET_TAG("net", rec != nullptr && live_locked(rec) && rec->type == SOCK_ECTX_DATA,
                    "ectx->type == SOCK_ECTX_DATA", -1);
  del_locked(rec);
  return 0;
}
