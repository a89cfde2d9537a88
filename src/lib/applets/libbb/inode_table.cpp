// The table of copied files: 311 buckets of device, inode, directory flag and
// name, kept in the applets' arena for one run of cp, mv or du.
#include <cstring>
#include <sys/stat.h>

#include "applets/libbb/bb_copy.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_stat.h"

namespace {

constexpr unsigned kBuckets = 311;

struct inode_entry {
  inode_entry *next;
  uint64_t ino, dev;
  bool dir;
  char name[1];  // NUL-terminated, allocated to its length
};

inode_entry *g_buckets[kBuckets];

// The entries live in the arena: when it is emptied they are gone.
void forget() { memset(g_buckets, 0, sizeof g_buckets); }

inode_entry *&bucket_of(const os_stat_t *st) {
  static bool hooked = bb_lbuf_on_reset(forget) == 0;
  (void)hooked;
  return g_buckets[st->ino % kBuckets];
}

}  // namespace

const char *bb_inode_find(const os_stat_t *st) {
  bool dir = S_ISDIR(st->mode);
  for (inode_entry *e = bucket_of(st); e; e = e->next)
    if (e->ino == st->ino && e->dev == st->dev && e->dir == dir) return e->name;
  return nullptr;
}

void bb_inode_add(const os_stat_t *st, const char *name) {
  if (name == nullptr) name = "";
  size_t n = strlen(name);
  auto *e = static_cast<inode_entry *>(bb_xmalloc(sizeof(inode_entry) + n));
  inode_entry *&head = bucket_of(st);
  e->ino = st->ino;
  e->dev = st->dev;
  e->dir = S_ISDIR(st->mode);
  memcpy(e->name, name, n + 1);
  e->next = head;
  head = e;
}

void bb_inode_reset() {
  for (inode_entry *&head : g_buckets) {
    while (inode_entry *e = head) {
      head = e->next;
      bb_free(e);
    }
  }
}
