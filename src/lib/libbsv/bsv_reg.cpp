// The type registry and its readers: registration, readers with their rings
// and filters, the fan-out of a record to the readers, and the receivers of
// packets and records (the binary log sender and the pcap log file).
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "libbsv/bsv.h"
#include "libbsv/bsv_int.h"
#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/memory/rbuf.h"
#include "libpal/network/url.h"
#include "libpal/qexpr/qexpr.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_map.h"
#include "libpal/string/str_size.h"

namespace {

// Recursive: a filter or a receiver that logs comes back here on the same
// thread when no logger guard stops it first.
std::recursive_mutex g_reg_lock;
// The slots point at descriptors owned by the caller, and null marks a free one. The registry
// itself owns just the readers array of each registered type. Guarded by g_reg_lock.
bsv_type_t *g_types[BSV_TYPE_SLOTS] = {};

// Held while the two receivers run, so replacing or removing one waits for a call in progress on
// another thread. Recursive, so a receiver that logs can come back on its own thread.
std::recursive_mutex g_proc_lock;
bsv_proc_t g_net_proc = nullptr;
void *g_net_ctx = nullptr;
bsv_proc_t g_pcap_proc = nullptr;
void *g_pcap_ctx = nullptr;

bsv_type_t g_log_type = {};
std::atomic<bool> g_log_registered{false};
std::atomic<int> g_prefix_len{0};
// With this 12-character prefix, "d:\\work\\qxs\\src\\a.cpp" is logged as "src\\a.cpp".
constexpr const char *kBuildPrefix = "d:\\work\\qxs\\";

void set_err(char *err, const char *text) {
  if (err) str_safecopy(err, BSV_ERR_SIZE, text);
}

// The name need not end at n: for "log?bsv_rbuf_size=2m" n is 3, so the lengths must match before
// the characters are compared. The caller holds g_reg_lock.
bsv_type_t *find_type(const char *name, size_t n) {
  for (bsv_type_t *t : g_types)
    if (t && strlen(t->name) == n && strncmp(t->name, name, n) == 0) return t;
  return nullptr;
}

// Also takes a half-built reader, which bsv_open passes when the ring or the value reader failed.
// No slot may still point at r. The destructor is called by hand because r was placed in os_malloc
// memory.
void free_reader(bsv_t *r) {
  if (r->rb) rbuf_exit(r->rb);
  if (r->val) bsv_value_exit(r->val);
  if (qexpr_t *q = r->filter.load()) qexpr_exit(q);
  r->~bsv_t();
  os_free(r);
}

// Removes r from its type's slots; under g_reg_lock.
void unlink_reader(bsv_t *r) {
  bsv_type_t *t = r->type;
  if (t == nullptr) return;
  for (int i = 0; i < t->max_reader; i++)
    if (t->readers[i] == r) {
      t->readers[i] = nullptr;
      // Must keep matching the number of non-null slots, because bsv_write stops looking once it
      // has seen that many.
      t->reader_num--;
    }
  r->type = nullptr;
}

struct filter_ctx_t {
  bsv_t *r;
  const void *rec;
  size_t len;
};

// Feeds one named field of the record to the filter. For type 28 the value is an address, so it
// moves to str and num is cleared; a null address gives -1, just like an unknown name.
int filter_field(const char *name, qexpr_value_t *out, void *ctx, int) {
  auto *fc = static_cast<filter_ctx_t *>(ctx);
  bsv_kv_t kv;
  if (bsv_value_get_by_name(fc->r->val, fc->rec, fc->len, name, &kv) != 0) return -1;
  out->type = kv.type;
  out->num = kv.value;
  out->str = nullptr;
  if (kv.type == 28) {
    out->str = reinterpret_cast<const char *>((uintptr_t)kv.value);
    out->num = 0;
    if (out->str == nullptr) return -1;
  }
  return 0;
}

// The null test also holds for field 0, because the map stores each index plus one.
bool has_field(void *ctx, const char *name) {
  auto *r = static_cast<bsv_t *>(ctx);
  return r->val && str_map_get(r->val->map, name) != nullptr;
}

}  // namespace

// Registering the same pointer again succeeds without effect; duplicate names are not checked, and
// find_type returns the first. The descriptor must stay alive, with max_reader unchanged, until
// bsv_exit.
int bsv_reg(bsv_type_t *type) {
  if (type == nullptr || type->max_reader <= 0) return -1;
  std::lock_guard<std::recursive_mutex> hold(g_reg_lock);
  for (bsv_type_t *t : g_types)
    if (t == type) return 0;
  for (bsv_type_t *&slot : g_types) {
    if (slot != nullptr) continue;
    auto **readers = static_cast<bsv_t **>(os_malloc(sizeof(bsv_t *) * (size_t)type->max_reader));
    if (readers == nullptr) return -1;
    memset(readers, 0, sizeof(bsv_t *) * (size_t)type->max_reader);
    type->readers = readers;
    type->reader_num = 0;
    // Filled last, so a failed allocation leaves the slot free.
    slot = type;
    return 0;
  }
  return -1;
}

void bsv_reg_log() {
  PL_LOG(LOG_LV_VERB, "bsv", "==>\n");
  std::lock_guard<std::recursive_mutex> hold(g_reg_lock);
  // Callers test the flag without the lock, so two threads can get here; the second one leaves
  // without refilling a type already in use.
  if (g_log_registered) return;
  g_log_type = bsv_type_t{"log", kBsvLogDesc, BSV_TYPE_LOG, 0, BSV_NET_MAX, 8, 0, nullptr};
  // The flag stays false on failure, so the next log call tries again.
  if (bsv_reg(&g_log_type) != 0) return;
  g_log_registered = true;
  g_prefix_len = (int)strlen(kBuildPrefix);
}

int bsv_get_log_type() {
  if (!g_log_registered) bsv_reg_log();
  return g_log_type.id ? (int)g_log_type.id : (int)BSV_TYPE_LOG;
}

// Takes "type[?bsv_rbuf_size=size]" and returns a reader that the caller gives back with
// bsv_close. On failure it returns null, with the reason in err if given.
bsv_t *bsv_open(const char *name, char *err) {
  if (err) err[0] = 0;
  if (name == nullptr) name = "";
  const char *q = strchr(name, '?');
  size_t n = q ? (size_t)(q - name) : strlen(name);
  char size_text[64];
  url_get_query(q ? q : "", "bsv_rbuf_size", "1m", size_text, sizeof size_text);
  uint64_t size = str_size_atoi(size_text);
  if (size == 0) size = 0x100000;

  // Held from the lookup until the slot is filled, so two opens cannot pick the same slot and
  // bsv_exit cannot drop the type in between.
  std::lock_guard<std::recursive_mutex> hold(g_reg_lock);
  bsv_type_t *t = find_type(name, n);
  if (t == nullptr) {
    set_err(err, "name does not exist");
    return nullptr;
  }
  int slot = -1;
  for (int i = 0; i < t->max_reader && slot < 0; i++)
    if (t->readers[i] == nullptr) slot = i;
  if (slot < 0) {
    set_err(err, "no free reader slot");
    return nullptr;
  }
  void *mem = os_malloc(sizeof(bsv_t));
  if (mem == nullptr) {
    set_err(err, "memory allocation failed");
    return nullptr;
  }
  auto *r = new (mem) bsv_t{};
  // A size above 32 bits is refused instead of truncated: 0x100000000 would become 0. It is
  // reported as a failed allocation.
  r->rb = size <= UINT32_MAX ? rbuf_init((uint32_t)size, (uint32_t)t->max_size) : nullptr;
  r->val = bsv_value_init(t->desc, t->swap);
  if (r->rb == nullptr || r->val == nullptr) {
    free_reader(r);
    set_err(err, "memory allocation failed");
    return nullptr;
  }
  r->type = t;
  r->enabled.store(1);
  t->readers[slot] = r;
  t->reader_num++;
  return r;
}

// Writers hold g_reg_lock for the whole fan-out, so once r is unlinked none can reach it and it is
// freed outside the lock. Reads take no such lock: the caller must have ended its own first.
void bsv_close(bsv_t *r) {
  if (r == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> hold(g_reg_lock);
    unlink_reader(r);
  }
  free_reader(r);
}

void bsv_enable(bsv_t *r) {
  if (r) r->enabled.store(1);
}

void bsv_disable(bsv_t *r) {
  if (r) r->enabled.store(0);
}

// The rule set is created on the first call and reused by later ones. Null rules are loaded as an
// empty text.
int bsv_set_filter(bsv_t *r, const char *rules) {
  if (r == nullptr) return -1;
  qexpr_t *q = r->filter.load();
  if (q == nullptr) {
    // The rule set is given the owner's address, so the owner lives in the reader, and free_reader
    // ends the set before the reader.
    r->owner = qexpr_owner_t{};
    r->owner.has_field = has_field;
    r->owner.ctx = r;
    r->owner.icase = true;  // as a set without an owner
    q = qexpr_init(&r->owner);
    if (q == nullptr) return -1;
    r->filter.store(q);
  }
  char err[QEXPR_ERR_SIZE] = "";
  int rc = qexpr_load_rules_str(q, rules ? rules : "", err);
  if (rc < 0) PL_LOG(LOG_LV_ERR, "bsv", "filter: %s\n", err);
  return rc;
}

int bsv_filter_check(qexpr_t *filter, const void *rec, size_t len, bsv_t *r) {
  if (filter == nullptr || r == nullptr) return 0;
  filter_ctx_t fc{r, rec, len};
  return qexpr_filter_drop(filter, filter_field, &fc);
}

int bsv_read(bsv_t *r, void *buf, int size) {
  if (r == nullptr || r->rb == nullptr || buf == nullptr || size <= 0) return -1;
  return rbuf_read(r->rb, buf, (uint32_t)size);
}

int bsv_stat(bsv_t *r, rbuf_stat_t *out) {
  if (r == nullptr || r->rb == nullptr) return -1;
  return rbuf_get_stat(r->rb, out);
}

int bsv_check(bsv_t *r) {
  std::lock_guard<std::recursive_mutex> hold(g_reg_lock);
  return r && r->type ? 0 : -1;
}

// Returns how many readers are attached, not how many got the record: with three readers, one
// disabled and one filtering it out, the result is 3 and one ring is written. A record longer than
// max_size gives 0.
int bsv_write(bsv_type_t *t, const void *rec, int len) {
  if (t == nullptr || rec == nullptr || len <= 0 || len > t->max_size) return 0;
  std::lock_guard<std::recursive_mutex> hold(g_reg_lock);
  if (t->readers == nullptr) return 0;
  int seen = 0;
  for (int i = 0; i < t->max_reader && seen < t->reader_num; i++) {
    bsv_t *r = t->readers[i];
    if (r == nullptr) continue;
    seen++;
    if (!r->enabled.load()) continue;
    qexpr_t *q = r->filter.load();
    if (q && bsv_filter_check(q, rec, (size_t)len, r) == 1) continue;
    rbuf_write(r->rb, rec, (uint32_t)len);
  }
  return seen;
}

// If several types share the id, the last slot wins; an unknown id leaves t null, for which
// bsv_write returns 0.
int bsv_write_id(int type_id, const void *rec, int len) {
  bsv_type_t *t = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(g_reg_lock);
    for (bsv_type_t *x : g_types)
      if (x && x->id == type_id) t = x;
  }
  return bsv_write(t, rec, len);
}

// Frees the readers still open too, so handles kept by callers are dead afterwards and must not
// reach bsv_close. The descriptors are left to their owners.
void bsv_exit() {
  std::lock_guard<std::recursive_mutex> hold(g_reg_lock);
  for (bsv_type_t *&t : g_types) {
    if (t == nullptr) continue;
    for (int i = 0; i < t->max_reader; i++)
      if (bsv_t *r = t->readers[i]) {
        r->type = nullptr;
        free_reader(r);
      }
    os_free(t->readers);
    t->readers = nullptr;
    t->reader_num = 0;
    t = nullptr;
  }
  g_log_registered = false;
}

void bsv_set_net_proc(bsv_proc_t proc, void *ctx) {
  std::lock_guard<std::recursive_mutex> hold(g_proc_lock);
  g_net_proc = proc;
  g_net_ctx = ctx;
}

// Matching ctx keeps an older sender from removing the hook of a newer one. After the return the
// caller may free ctx, as no other thread is still inside the hook with it.
void bsv_unset_net_proc(void *ctx) {
  std::lock_guard<std::recursive_mutex> hold(g_proc_lock);
  if (g_net_ctx != ctx) return;
  g_net_proc = nullptr;
  g_net_ctx = nullptr;
}

void bsv_set_pcap_proc(bsv_proc_t proc, void *ctx) {
  std::lock_guard<std::recursive_mutex> hold(g_proc_lock);
  g_pcap_proc = proc;
  g_pcap_ctx = ctx;
}

int bsv_write_log(int flags, const char *tag, const char *file, int line, const char *func, const char *msg) {
  if (tag == nullptr) tag = "";
  // The library's own messages stop here; otherwise a message logged while registering or sending
  // would start another record.
  if (strcmp(tag, "bsv") == 0 || strcmp(tag, "net") == 0) return 0;
  if (!g_log_registered) bsv_reg_log();
  if (file && g_prefix_len > 0 && strncmp(file, kBuildPrefix, (size_t)g_prefix_len) == 0) file += g_prefix_len;
  uint8_t rec[BSV_LOG_MAX];
  int len = bsv_log_pack(rec, flags, tag, file, line, func, msg);
  if (len <= 0) return -1;
  {
    std::lock_guard<std::recursive_mutex> hold(g_proc_lock);
    // Only the network copy depends on the flags; the pcap receiver and the readers get the record
    // either way.
    if (g_net_proc && (flags & (LOG_FLAG_BSV | LOG_FLAG_BSV_ONLY))) {
      uint8_t pkt[BSV_NET_MAX];
      int plen = bsv_net_pack(pkt, 0, rec, len);
      if (plen < 0) {
        // Too long for one packet: the message is cut to the room left
        // after the header and the host name.
        uint8_t cut[BSV_LOG_MAX];
        int clen = bsv_log_repack(rec, len, cut, bsv_net_room() - BSV_LOG_HDR);
        // If even the cut record does not fit, just the network copy is skipped; the others still
        // get the full record.
        plen = clen > 0 ? bsv_net_pack(pkt, 0, cut, clen) : -1;
      }
      if (plen > 0) g_net_proc(flags, pkt, plen, g_net_ctx);
    }
    if (g_pcap_proc) g_pcap_proc(flags, rec, len, g_pcap_ctx);
  }
  bsv_write(&g_log_type, rec, len);
  return 0;
}
