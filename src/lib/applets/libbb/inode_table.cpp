// The table of copied files: buckets of device, inode, directory flag and
// name, kept in the applets' arena for one run of cp, mv or du.
#include <cstring>
#include <sys/stat.h>

#include "applets/libbb/bb_copy.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_stat.h"

namespace {

// 311 buckets chosen by inode number modulo their count; a table that holds
// more than two entries per bucket doubles (plus one), so a copy of a large
// tree keeps its chains short.
constexpr size_t kFirstBuckets = 311;

struct inode_entry {
  inode_entry *next;
  uint64_t ino, dev;
  bool dir;
  char name[1];  // NUL-terminated, allocated to its length
};

inode_entry **g_buckets;  // in the arena, like the entries
size_t g_count, g_size;

// The entries live in the arena: when it is emptied they are gone.
void forget() {
  g_buckets = nullptr;
  g_count = g_size = 0;
}

void ensure_buckets() {
  static bool hooked = bb_lbuf_on_reset(forget) == 0;
  (void)hooked;
  if (g_buckets) return;
  g_size = kFirstBuckets;
  g_buckets = static_cast<inode_entry **>(bb_xzalloc(g_size * sizeof *g_buckets));
}

void grow() {
  size_t size = g_size * 2 + 1;
  auto **b = static_cast<inode_entry **>(bb_xzalloc(size * sizeof(inode_entry *)));
  for (size_t i = 0; i < g_size; i++) {
    while (inode_entry *e = g_buckets[i]) {
      g_buckets[i] = e->next;
      e->next = b[e->ino % size];
      b[e->ino % size] = e;
    }
  }
  bb_free(g_buckets);
  g_buckets = b;
  g_size = size;
}

}  // namespace

const char *bb_inode_find(const os_stat_t *st) {
  if (g_buckets == nullptr) return nullptr;
  bool dir = S_ISDIR(st->mode);
  for (inode_entry *e = g_buckets[st->ino % g_size]; e; e = e->next)
    if (e->ino == st->ino && e->dev == st->dev && e->dir == dir) return e->name;
  return nullptr;
}

void bb_inode_add(const os_stat_t *st, const char *name) {
  ensure_buckets();
  if (g_count >= 2 * g_size) grow();
  if (name == nullptr) name = "";
  size_t n = strlen(name);
  auto *e = static_cast<inode_entry *>(bb_xmalloc(sizeof(inode_entry) + n));
  inode_entry *&head = g_buckets[st->ino % g_size];
  e->ino = st->ino;
  e->dev = st->dev;
  e->dir = S_ISDIR(st->mode);
  memcpy(e->name, name, n + 1);
  e->next = head;
  head = e;
  g_count++;
}

void bb_inode_reset() {
  if (g_buckets == nullptr) return;
  for (size_t i = 0; i < g_size; i++) {
    while (inode_entry *e = g_buckets[i]) {
      g_buckets[i] = e->next;
      bb_free(e);
    }
  }
  bb_free(g_buckets);
  forget();
}
