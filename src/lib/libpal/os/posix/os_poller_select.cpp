// The poller's back end: a list of watched descriptors sorted by number,
// waited on with poll() each pass, and a wake-up socket pair for other threads.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/network/poller.h"
#include "libpal/os/posix/os_mutex.h"
#include "libpal/os/posix/pl_clock.h"

// poll() takes any descriptor number, so descriptors past the 1024 of a
// select() bit set work; the list itself still holds at most 1024 entries.
//
// Changes to the list are serialised by a lock, which the wait holds only
// while it builds its pass and walks the results, never while it sleeps: a
// change made from another thread during a wait wakes it with the byte 'r',
// and the wait goes on with the new list. 'p' (spak) ends the wait with 0,
// 'k' (kill) with -1.
namespace {

constexpr int kListMax = 1024;
constexpr int kPassMax = 512;
constexpr int kWatchRead = 1;
constexpr int kWatchWrite = 2;
constexpr short kReadReady = POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR;
// A hung-up socket counts as writable: a write there fails at once.
constexpr short kWriteReady = POLLOUT | POLLWRNORM | POLLWRBAND | POLLHUP | POLLERR;
constexpr char kWakeSpak = 'p';
constexpr char kWakeKill = 'k';
constexpr char kWakeChange = 'r';

struct entry_t {
  int fd;
  int events;  // as last inserted or modified (the one-shot bit is kept here)
  void *user;
  int watch;   // kWatchRead / kWatchWrite: what the pass asks the system for
};

struct poller_select_t {
  os_poller_t base;  // first, so the public record is the back end's record
  os_socket_t pair[2];
  int count;         // entries in use in list
  entry_t *list;     // kListMax entries, sorted by fd; allocated at the first insertion
  pollfd *work;      // one per entry, rebuilt every pass
  mutex_t lock;
  bool polling;      // a wait sleeps in poll(): a change must wake it
};

poller_select_t *self_of(os_poller_t *poller) { return reinterpret_cast<poller_select_t *>(poller); }

int sock_fd_of(os_socket_t sock) { return (int)(sock - 1); }

// Index of fd's entry, or where it would go; *found tells which.
int entry_find(const poller_select_t *s, int fd, bool *found) {
  int lo = 0, hi = s->count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (s->list[mid].fd < fd)
      lo = mid + 1;
    else
      hi = mid;
  }
  *found = lo < s->count && s->list[lo].fd == fd;
  return lo;
}

// Sets fd's entry, adding one at its sorted place when fd has none; null when
// the list is full (or cannot be allocated).
entry_t *entry_set(poller_select_t *s, int fd, int events, void *user) {
  if (s->list == nullptr) {
    s->list = static_cast<entry_t *>(calloc(kListMax, sizeof(entry_t)));
    s->work = static_cast<pollfd *>(calloc(kListMax, sizeof(pollfd)));
    if (s->list == nullptr || s->work == nullptr) {
      free(s->list);
      free(s->work);
      s->list = nullptr;
      s->work = nullptr;
      PL_ASSERT_RET_TAG("pal", false, "poller->list", nullptr);
    }
  }
  bool found;
  int at = entry_find(s, fd, &found);
  if (!found) {
    if (s->count >= kListMax) return nullptr;
    memmove(&s->list[at + 1], &s->list[at], (size_t)(s->count - at) * sizeof(entry_t));
    s->list[at] = entry_t{fd, 0, nullptr, 0};
    s->count++;
  }
  entry_t *e = &s->list[at];
  e->events = events;
  e->user = user;
  return e;
}

void entry_remove(poller_select_t *s, int fd) {
  if (s->list == nullptr) return;
  bool found;
  int at = entry_find(s, fd, &found);
  if (!found) return;  // nothing to remove: the count stays
  memmove(&s->list[at], &s->list[at + 1], (size_t)(s->count - at - 1) * sizeof(entry_t));
  s->count--;
}

int watch_of(int events) {
  return ((events & OS_POLLER_EV_RECV) ? kWatchRead : 0) | ((events & OS_POLLER_EV_SEND) ? kWatchWrite : 0);
}

bool insert_locked(poller_select_t *s, int fd, int events, void *user) {
  entry_t *e = entry_set(s, fd, events, user);
  if (e == nullptr) return false;
  e->watch |= watch_of(events);  // an insertion adds interest, it never drops any
  return true;
}

void wake_locked(poller_select_t *s, char byte) {
  if (s->pair[0]) os_socket_send(s->pair[0], &byte, 1);
}

// After a change from a thread other than the waiting one.
void changed_locked(poller_select_t *s) {
  if (s->polling) wake_locked(s, kWakeChange);
}

int object_fd(const os_poller_object_t *object) { return sock_fd_of(object->sock); }

bool select_insert(os_poller_t *poller, const os_poller_object_t *object, int events, void *user) {
  poller_select_t *s = self_of(poller);
  const int fd = object_fd(object);
  PL_ASSERT_RET_TAG("pal", fd >= 0, "ptr", false);
  mutex_guard_t g(&s->lock);
  if (!insert_locked(s, fd, events, user)) return false;
  changed_locked(s);
  return true;
}

bool select_remove(os_poller_t *poller, const os_poller_object_t *object) {
  poller_select_t *s = self_of(poller);
  mutex_guard_t g(&s->lock);
  entry_remove(s, object_fd(object));
  changed_locked(s);
  return true;
}

bool select_modify(os_poller_t *poller, const os_poller_object_t *object, int events, void *user) {
  poller_select_t *s = self_of(poller);
  const int fd = object_fd(object);
  PL_ASSERT_RET_TAG("pal", fd >= 0, "ptr", false);
  mutex_guard_t g(&s->lock);
  entry_t *e = entry_set(s, fd, events, user);
  if (e == nullptr) return false;
  e->watch = watch_of(events);
  changed_locked(s);
  return true;
}

void select_spak(os_poller_t *poller) {
  poller_select_t *s = self_of(poller);
  mutex_guard_t g(&s->lock);
  wake_locked(s, kWakeSpak);
}

void select_kill(os_poller_t *poller) {
  poller_select_t *s = self_of(poller);
  mutex_guard_t g(&s->lock);
  wake_locked(s, kWakeKill);
}

void pair_close(poller_select_t *s) {
  for (os_socket_t &sock : s->pair) {
    if (sock) os_socket_exit(sock);
    sock = 0;
  }
}

// A fresh wake-up pair whose reading end is watched; false (logged) on failure.
bool pair_open_locked(poller_select_t *s) {
  if (!os_socket_pair(OS_SOCKET_TYPE_TCP, s->pair)) {
    s->pair[0] = s->pair[1] = 0;
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "os_socket_pair error: ");
    return false;
  }
  if (!insert_locked(s, sock_fd_of(s->pair[1]), OS_POLLER_EV_RECV, nullptr)) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "os_poller_select_insert error: ");
    return false;
  }
  return true;
}

bool os_poller_reset_pair(poller_select_t *s) {
  if (s->pair[1]) entry_remove(s, sock_fd_of(s->pair[1]));
  pair_close(s);
  return pair_open_locked(s);
}

void select_exit(os_poller_t *poller) {
  poller_select_t *s = self_of(poller);
  pair_close(s);
  free(s->list);
  free(s->work);
  mutex_exit(&s->lock);
  free(s);
}

// The socket's pending error, or 0 (also when it cannot be read).
int pending_error(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return 0;
  return err;
}

// How a pass ended besides the events it collected.
enum pass_end_t { PASS_GO_ON, PASS_WOKEN, PASS_KILLED, PASS_RESET };

// The wake-up entry is readable: one byte tells why.
pass_end_t read_wake(poller_select_t *s) {
  char byte = 0;
  ssize_t got = os_socket_recv(s->pair[1], &byte, 1);
  if (got != 1) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "recv ret=%d error: ", (int)got);
    return os_poller_reset_pair(s) ? PASS_RESET : PASS_KILLED;
  }
  if (byte == kWakeKill) {
    PL_LOG(LOG_LV_DBG, "pal", "req killed exit\n");
    return PASS_KILLED;
  }
  return byte == kWakeChange ? PASS_GO_ON : PASS_WOKEN;
}

// Fills the work array from the list; the number of entries. An entry that
// asks for nothing gets a negated descriptor, which poll() passes over.
int pass_build_locked(poller_select_t *s) {
  for (int i = 0; i < s->count; i++) {
    const entry_t &e = s->list[i];
    pollfd &p = s->work[i];
    p.events = (short)(((e.watch & kWatchRead) ? POLLIN : 0) | ((e.watch & kWatchWrite) ? POLLOUT : 0));
    p.fd = e.watch ? e.fd : ~e.fd;
    p.revents = 0;
  }
  return s->count;
}

// Walks the pass's results in descriptor order against the current list (it
// may have changed while the pass slept); collects at most kPassMax events.
int pass_walk_locked(poller_select_t *s, int n, os_poller_event_t *out, int *nout, pass_end_t *end) {
  PL_ASSERT_RET_TAG("pal", s->list, "poller->list", -1);
  const int wake_fd = s->pair[1] ? sock_fd_of(s->pair[1]) : -1;
  for (int i = 0; i < n; i++) {
    const pollfd &p = s->work[i];
    const int fd = p.fd >= 0 ? p.fd : ~p.fd;
    bool found;
    int at = entry_find(s, fd, &found);
    if (!found) continue;  // removed while the pass slept
    const entry_t &e = s->list[at];
    if (p.revents & POLLNVAL) {
      errno = EBADF;  // a listed descriptor that is no longer open
      return -1;
    }
    if (fd == wake_fd) {
      if (!(p.revents & kReadReady)) continue;
      pass_end_t why = read_wake(s);
      if (why != PASS_GO_ON) {
        if (why != PASS_WOKEN) {
          *end = why;
          return 0;
        }
        *end = PASS_WOKEN;
      }
      continue;
    }
    int events = 0;
    if ((e.watch & kWatchRead) && (p.revents & kReadReady)) events |= OS_POLLER_EV_RECV;
    if ((e.watch & kWatchWrite) && (p.revents & kWriteReady)) events |= OS_POLLER_EV_SEND;
    // A pending error always shows as POLLERR; an entry that asks for nothing
    // is not polled, so its error is looked at whenever a pass has results.
    if (((p.revents & POLLERR) || e.watch == 0) && pending_error(fd) != 0) events |= OS_POLLER_EV_ERROR;
    if (events == 0) continue;
    if (*nout >= kPassMax) continue;  // "eventn < pl_arrayn(poller_events)": the rest wait for the next pass
    events |= e.events & OS_POLLER_EV_ONESHOT;
    out[(*nout)++] = os_poller_event_t{fd, events, e.user};
  }
  return 0;
}

int select_wait(os_poller_t *poller, os_poller_func_t func, int ms) {
  poller_select_t *s = self_of(poller);
  const bool timed = ms >= 0;
  const uint64_t deadline = timed ? os_mclock_ms() + (uint64_t)ms : 0;
  os_poller_event_t events[kPassMax];
  for (bool first = true;; first = false) {
    int timeout = -1;
    if (timed) {
      // A time-out of 0 still looks once; later passes get what remains.
      uint64_t now = os_mclock_ms();
      if (now >= deadline && !first) return 0;
      timeout = now >= deadline ? 0 : (int)(deadline - now);
    }
    int n;
    {
      mutex_guard_t g(&s->lock);
      if (s->list == nullptr) return -1;
      n = pass_build_locked(s);
      s->polling = true;
    }
    int r = poll(s->work, (nfds_t)n, timeout);
    const int poll_errno = errno;
    int nev = 0;
    pass_end_t end = PASS_GO_ON;
    {
      mutex_guard_t g(&s->lock);
      s->polling = false;
      if (r == 0) return 0;
      if (r < 0) {
        errno = poll_errno;
        return poll_errno == EINTR ? 0 : -1;
      }
      if (pass_walk_locked(s, n, events, &nev, &end) < 0) return -1;
    }
    if (end == PASS_RESET) return 0;
    for (int i = 0; i < nev; i++) {
      os_poller_object_t object{OS_POLLER_OBJECT_SOCK, (os_socket_t)events[i].fd + 1};
      int ev = events[i].events;
      if (ev & OS_POLLER_EV_ONESHOT) {
        select_remove(poller, &object);
        ev &= ~OS_POLLER_EV_ONESHOT;
      }
      func(poller, &object, ev, events[i].user);
    }
    if (end == PASS_KILLED) return -1;
    if (nev > 0) return nev;
    if (end == PASS_WOKEN) return 0;
  }
}

}  // namespace

os_poller_t *os_poller_select_init() {
  poller_select_t *s = static_cast<poller_select_t *>(calloc(1, sizeof(poller_select_t)));
  if (s == nullptr) return nullptr;
  mutex_init(&s->lock);
  os_poller_t &b = s->base;
  b.type = OS_POLLER_TYPE_SELECT;
  b.supported = OS_POLLER_EV_RECV | OS_POLLER_EV_SEND | OS_POLLER_EV_ONESHOT;
  b.exit = select_exit;
  b.kill = select_kill;
  b.spak = select_spak;
  b.wait = select_wait;
  b.insert = select_insert;
  b.remove = select_remove;
  b.modify = select_modify;
  b.attach = nullptr;
  bool ok;
  {
    mutex_guard_t g(&s->lock);
    ok = pair_open_locked(s);
  }
  if (!ok) {
    select_exit(&b);
    return nullptr;
  }
  return &b;
}
