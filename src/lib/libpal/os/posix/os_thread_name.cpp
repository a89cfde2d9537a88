// Thread-name registry: an AVL tree from thread id to name text (the tree
// keeps its own copy), guarded by a static mutex.
#include "libpal/os/posix/os_thread_name.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/hash/crc16.h"
#include "libpal/os/posix/os_clock.h"
#include "libpal/os/posix/os_mutex.h"
#include "libpal/os/posix/os_thread.h"
#include "libpal/utils/avl.h"
#include "liblog/log2.h"

namespace {

enum { kNotCreated = 0, kFailed = 1, kReady = 2 };

// The log call reads names while holding the logger's lock, so nothing here
// logs while holding this one.
mutex_t g_lock = MUTEX_INITIALIZER;
int g_state = kNotCreated;
avl_t *g_tree = nullptr;

constexpr size_t kNameMax = 320;  // a 255-character name, "_" and 4 hex digits fit

void *tid_key() { return reinterpret_cast<void *>(static_cast<uintptr_t>(static_cast<unsigned>(os_get_tid()))); }

// The 16-bit suffix: the CRC of the realtime clock's 12 bytes, seconds then
// nanoseconds in memory order (the record itself has padding on this platform).
unsigned time_crc() {
  os_timespec_t now{};
  os_time_get(&now);
  unsigned char bytes[12];
  memcpy(bytes, &now.sec, 8);
  memcpy(bytes + 8, &now.nsec, 4);
  return crc16_update(bytes, sizeof bytes, 0);
}

}  // namespace

int os_thread_name_init() {
  {
    mutex_guard_t g(&g_lock);
    if (g_state == kReady) return 0;
    if (g_state == kFailed) return -1;
  }
  avl_cfg_t cfg{};
  cfg.flags = AVL_FLAG_VAL_STRDUP;
  avl_t *tree = avl_new(&cfg);
  int state;
  {
    mutex_guard_t g(&g_lock);
    if (g_state == kNotCreated) {
      g_tree = tree;
      g_state = tree ? kReady : kFailed;
      tree = nullptr;
    }
    state = g_state;
  }
  avl_free(tree);  // another thread created it first
  if (state != kReady) {
    PL_LOG(LOG_LV_ERR, "pal", "avl_new filed\n");
    return -1;
  }
  return 0;
}

int os_thread_name_set(const char *name) {
  PL_ASSERT_RET(name != NULL, -1);
  char text[kNameMax];
  snprintf(text, sizeof text, "%.255s_%04x", name, time_crc());
  void *key = tid_key();
  for (;;) {
    {
      mutex_guard_t g(&g_lock);
      if (g_state == kReady) return avl_set(g_tree, key, text) < 0 ? -1 : 0;
      if (g_state == kFailed) return -1;
    }
    if (os_thread_name_init() != 0) return -1;
  }
}

char *os_thread_name_get(char *buf, size_t size) {
  if (buf == nullptr || size == 0) return buf;
  unsigned long long tid = static_cast<unsigned>(os_get_tid());
  char name[kNameMax];
  name[0] = 0;
  {
    mutex_guard_t g(&g_lock);
    if (g_state == kReady) {
      const char *v = static_cast<const char *>(avl_get(g_tree, reinterpret_cast<void *>(tid)));
      if (v != nullptr) snprintf(name, sizeof name, "%s", v);
    }
  }
  if (name[0])
    snprintf(buf, size, "%s_%llu", name, tid);
  else
    snprintf(buf, size, "%llu", tid);
  return buf;
}

void os_thread_name_del() {
  void *key = tid_key();
  mutex_guard_t g(&g_lock);
  if (g_state == kReady) avl_del(g_tree, key);
}

void os_thread_name_exit() {
  avl_t *tree;
  {
    mutex_guard_t g(&g_lock);
    tree = g_tree;
    g_tree = nullptr;
    g_state = kNotCreated;
  }
  avl_free(tree);
}
