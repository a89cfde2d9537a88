// The portable descriptor table: a slot table of file objects, whose slots
// 0..2 keep the qxfile standard streams on their objects.
#include "libpal/os/posix/os_fd.h"

#include <cerrno>

#include "libpal/memory/mem_slot.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/os_mutex.h"
#include "libpal/vfile/qxfile.h"

namespace {

// A slot holds an object it owns, or one of these marks for standard object
// i (looked up when used, so a restart of the standard objects never leaves
// the table pointing at a closed one).
char g_std_mark[3];

// The slot table locks each call; this lock makes the steps of one move or
// close (read, replace, hand the stream over) a single step for others.
mutex_t g_lock = MUTEX_INITIALIZER;
mem_slot_t g_table;
bool g_ready = false;

int std_of(void *p) {
  for (int i = 0; i < 3; i++)
    if (p == &g_std_mark[i]) return i;
  return -1;
}

os_file_t *object_of(void *p) {
  int i = std_of(p);
  return i >= 0 ? os_file_get_std(i) : static_cast<os_file_t *>(p);
}

bool ensure_table() {
  if (g_ready) return true;
  g_table = {};
  g_table.lock = 1;
  if (mem_slot_init(&g_table) != 0) return false;
  for (auto &mark : g_std_mark)
    if (mem_slot_push(&g_table, &mark) != 0) {
      mem_slot_exit(&g_table);
      return false;
    }
  g_ready = true;
  return true;
}

// The standard stream of descriptors 0..2 follows what the slot now holds,
// and goes back to its own object when the slot is empty.
void follow_std(int fd) {
  if (fd < 0 || fd > 2) return;
  void *p = mem_slot_get(&g_table, fd);
  qxfile_set_std_handle(fd, p ? object_of(p) : os_file_get_std(fd));
}

// Closes what a slot held; the standard objects are never closed here.
void release(void *p) {
  if (p && std_of(p) < 0) os_file_close(static_cast<os_file_t *>(p));
}

os_file_t *lookup(int fd) {
  void *p = nullptr;
  {
    mutex_guard_t g(&g_lock);
    if (ensure_table()) p = mem_slot_get(&g_table, fd);
  }
  os_file_t *f = p ? object_of(p) : nullptr;
  if (f == nullptr) errno = EBADF;
  return f;
}

}  // namespace

int os_fd_table_init() {
  mutex_guard_t g(&g_lock);
  return ensure_table() ? 0 : -1;
}

void os_fd_table_exit() {
  mutex_guard_t g(&g_lock);
  if (!g_ready) return;
  for (int i = 0; i < g_table.count; i++) {
    void *old = nullptr;
    mem_slot_del(&g_table, i, &old);
    follow_std(i);
    release(old);
  }
  mem_slot_exit(&g_table);
  g_ready = false;
}

int os_fd_open(const char *path, uint32_t portable_flags) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  os_file_t *f = os_file_open2(path, portable_flags, 0666);
  if (f == nullptr) return -1;
  mutex_guard_t g(&g_lock);
  int fd = -1;
  if (!ensure_table() || mem_slot_add(&g_table, f, &fd) != 0) {
    os_file_close(f);
    errno = ENOMEM;
    return -1;
  }
  follow_std(fd);
  return fd;
}

int os_fd_close(int fd) {
  void *old = nullptr;
  {
    mutex_guard_t g(&g_lock);
    if (!ensure_table() || mem_slot_del(&g_table, fd, &old) != 0) {
      errno = EBADF;
      return -1;
    }
    follow_std(fd);
  }
  release(old);
  return 0;
}

int os_fd_std_restore(int fd) {
  if (fd < 0 || fd > 2) {
    errno = EBADF;
    return -1;
  }
  void *old = nullptr;
  {
    mutex_guard_t g(&g_lock);
    if (!ensure_table()) {
      errno = ENOMEM;
      return -1;
    }
    old = mem_slot_get(&g_table, fd);
    mem_slot_set(&g_table, fd, &g_std_mark[fd]);
    follow_std(fd);
  }
  release(old);
  return 0;
}

ssize_t os_fd_read(int fd, void *buf, size_t len) {
  os_file_t *f = lookup(fd);
  return f ? os_file_read(f, buf, len) : -1;
}

ssize_t os_fd_write(int fd, const void *data, size_t len) {
  os_file_t *f = lookup(fd);
  return f ? os_file_write(f, data, len) : -1;
}

ssize_t os_fd_pread(int fd, void *buf, size_t len, int64_t off) {
  os_file_t *f = lookup(fd);
  return f ? os_file_pread(f, buf, len, off) : -1;
}

ssize_t os_fd_pwrite(int fd, const void *data, size_t len, int64_t off) {
  os_file_t *f = lookup(fd);
  return f ? os_file_pwrit(f, data, len, off) : -1;
}

int64_t os_fd_lseek(int fd, int64_t off, int whence) {
  os_file_t *f = lookup(fd);
  return f ? os_file_seek(f, off, whence) : -1;
}

int os_fd_dup2(int from, int to) {
  void *old = nullptr;
  {
    mutex_guard_t g(&g_lock);
    void *moving = ensure_table() ? mem_slot_get(&g_table, from) : nullptr;
    old = moving ? mem_slot_get(&g_table, to) : nullptr;
    if (moving == nullptr || old == nullptr) {
      errno = EBADF;
      return -1;
    }
    if (from == to) return to;
    mem_slot_set(&g_table, to, moving);
    mem_slot_del2(&g_table, from);
    follow_std(to);
    follow_std(from);
  }
  release(old);
  return to;
}

os_file_t *os_fd_get(int fd) { return lookup(fd); }
