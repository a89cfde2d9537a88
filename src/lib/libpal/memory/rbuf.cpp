// The block ring queue: slot arithmetic by index modulo depth, overwrite of
// the oldest block when full, and the four read forms over one loop.
#include "libpal/memory/rbuf.h"

#include <cstring>
#include <new>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

// Queues variable-length blocks in fixed-size slots, each starting with a 2- or 4-byte length.
// Writers claim a slot under the lock, fill it, unlock and signal readable; a write to a full ring
// discards the oldest block. Reads all go through rbuf_read_imp, whose type picks the output form,
// and then signal writable. The read and write indexes only grow until rbuf_clear, and the modulo
// by depth turns them into slots.
#define RB_ASSERT(cond, text, ret) PL_ASSERT_RET_TAG("bsv", cond, text, ret)

namespace {

// With depth 4, index 5 is slot 1, which starts BlockSize bytes into data.
uint8_t *slot(rbuf_t *h, uint64_t idx) { return h->data + (size_t)(idx % h->depth) * h->BlockSize; }

uint32_t get_len(const rbuf_t *h, const uint8_t *s) {
  if (h->wide) {
    uint32_t v;
    // Slots can start at odd addresses when the width is odd, so the length is copied and not read
    // through a cast.
    memcpy(&v, s, 4);
    return v;
  }
  uint16_t v;
  memcpy(&v, s, 2);
  return v;
}

void put_len(const rbuf_t *h, uint8_t *s, uint32_t n) {
  if (h->wide) {
    memcpy(s, &n, 4);
  } else {
    uint16_t v = (uint16_t)n;
    memcpy(s, &v, 2);
  }
}

// Whether the room left admits another block for this read type.
bool room_ok(const rbuf_t *h, int type, uint32_t room) {
  // Tests against the largest possible block, not the next one's real length. With BlockSize 1024
  // and a 2-byte prefix, type 0 needs 1024 bytes of room because it copies the prefix too, and
  // types 1 and 3 need 1022.
  switch (type) {
    case 0: return room >= h->BlockSize;
    case 2: return true;
    default: return room + (uint32_t)h->bs_byte >= h->BlockSize;
  }
}

}  // namespace

rbuf_t *rbuf_init(uint32_t all_size, uint32_t block_size) {
  RB_ASSERT(all_size > 2, "all_size>2", nullptr);
  int bs = 2;
  if (block_size > UINT16_MAX) bs = 4;
  else RB_ASSERT(block_size > 2 && block_size <= UINT16_MAX, "block_size>2 && block_size<=UINT16_MAX", nullptr);
  // Added in 64 bits so that a block_size near the 32-bit limit cannot wrap. For all_size 4096 and
  // block_size 1022 the width is 1024 and the depth 4.
  uint64_t width = (uint64_t)block_size + (uint64_t)bs;
  uint64_t depth = all_size / width;
  // One slot would not do: rbuf_is_full reports full one block early, so a ring of depth 1 would
  // never look writable.
  if (depth < 2) {
    PL_LOG(LOG_LV_ERR, "bsv", "MaxQueueSize=%d <2 error\n", (int)depth);
    return nullptr;
  }
  void *mem = os_malloc0(sizeof(rbuf_t));
  if (mem == nullptr) return nullptr;
  rbuf_t *h = new (mem) rbuf_t{};
  h->data = static_cast<uint8_t *>(os_malloc(all_size));
  h->readable = pcond_init();
  h->writable = pcond_init();
  if (h->data == nullptr || h->readable == nullptr || h->writable == nullptr) {
    pcond_exit(h->readable);
    pcond_exit(h->writable);
    os_free(h->data);
    h->~rbuf_t();
    os_free(h);
    return nullptr;
  }
  h->all_size = all_size;
  // From here on BlockSize includes the length prefix, unlike the block_size argument.
  h->BlockSize = (uint32_t)width;
  h->depth = (uint32_t)depth;
  h->wide = bs == 4;
  h->bs_byte = bs;
  mutex_init(&h->lock);
  return h;
}

int rbuf_exit(rbuf_t *h) {
  RB_ASSERT(h != nullptr, "h!=NULL", -1);
  mutex_exit(&h->lock);
  pcond_exit(h->readable);
  pcond_exit(h->writable);
  os_free(h->data);
  // The object was built by placement new in a hook block, so its destructor is run by hand before
  // os_free.
  h->~rbuf_t();
  os_free(h);
  return 0;
}

int rbuf_clear(rbuf_t *h) {
  RB_ASSERT(h != nullptr, "h!=NULL", -1);
  {
    mutex_guard_t g(&h->lock);
    h->count = 0;
    h->read_idx = h->write_idx = 0;
    h->bytes_written = h->blocks_written = h->bytes_read = h->read_calls = h->bytes_dropped = h->blocks_dropped = 0;
    h->queued = 0;
  }
  pcond_reset(h->readable);
  pcond_reset(h->writable);
  return 0;
}

// On success the lock stays held: the caller fills the returned space and must then call
// rbuf_unlock. On null the lock is not held.
void *rbuf_alloc_lock(rbuf_t *h, uint32_t size) {
  RB_ASSERT(h != nullptr, "h!=NULL", nullptr);
  RB_ASSERT(size > 0 && size <= h->BlockSize - (uint32_t)h->bs_byte, "size>0 && size<=ctx->BlockSize-ctx->bs_byte",
            nullptr);
  mutex_lock(&h->lock);
  // Full ring of depth 4 with read_idx 0 and write_idx 4: block 0 is dropped, read_idx becomes 1,
  // and the new block takes index 4, which is slot 0 again. The count stays 4.
  if (h->count == h->depth) {
    uint32_t old = get_len(h, slot(h, h->read_idx));
    h->read_idx++;
    h->blocks_dropped++;
    h->bytes_dropped += old;
    h->queued -= old;
  } else {
    h->count++;
  }
  uint8_t *s = slot(h, h->write_idx++);
  put_len(h, s, size);
  h->bytes_written += size;
  h->blocks_written++;
  return s + h->bs_byte;
}

void rbuf_unlock(rbuf_t *h) {
  if (h) mutex_unlock(&h->lock);
}

int rbuf_write(rbuf_t *h, const void *block, uint32_t size) {
  RB_ASSERT(block != nullptr, "block!=NULL", -1);
  void *p = rbuf_alloc_lock(h, size);
  if (p == nullptr) return -1;
  memcpy(p, block, size);
  // rbuf_alloc_lock does not add the new block to queued, so it is added here while the lock is
  // still held.
  h->queued += size;
  rbuf_unlock(h);
  pcond_signal(h->readable);
  return 0;
}

int rbuf_write_wait(rbuf_t *h, const void *block, uint32_t size, int ms) {
  RB_ASSERT(h != nullptr, "h!=NULL", -1);
  // Full here means one slot short of depth, so with depth 4 the wait starts at 3 blocks. A wake
  // that still finds the ring full is retried once, and a negative wait result goes back to the
  // caller.
  for (int i = 0; i < 2 && rbuf_is_full(h); i++) {
    int r = pcond_wait(h->writable, ms);
    if (r < 0) return r;
  }
  if (rbuf_is_full(h)) return -1;
  return rbuf_write(h, block, size);
}

int rbuf_read_imp(rbuf_t *h, void *dest, uint32_t len, int type, int ms) {
  RB_ASSERT(h != nullptr, "h!=NULL", -1);
  RB_ASSERT(dest != nullptr, "buf!=NULL", -1);
  // Types 0 and 1 refuse a buffer that could not take the largest block; type 3 has no such check
  // and returns 0 when the room is too small.
  if (type == 0) RB_ASSERT(len >= h->BlockSize, "len>=ctx->BlockSize", -1);
  if (type == 1) RB_ASSERT(len + (uint32_t)h->bs_byte >= h->BlockSize, "len+ctx->bs_byte>=ctx->BlockSize", -1);
  if (type != 2) {
    // A wake with nothing queued is retried once; a failed or timed-out wait returns 0, the same
    // as no data.
    for (int i = 0; i < 2 && h->queued == 0; i++)
      if (pcond_wait(h->readable, ms) != 0) return 0;
    if (h->queued == 0) return 0;
  }
  auto *out = static_cast<uint8_t *>(dest);
  uint32_t room = len, total = 0;
  {
    mutex_guard_t g(&h->lock);
    h->read_calls++;
    while (room_ok(h, type, room) && h->read_idx < h->write_idx) {
      uint8_t *s = slot(h, h->read_idx++);
      uint32_t n = get_len(h, s);
      h->bytes_read += n;
      if (type == 2) {
        // dest is the callback itself here. It runs with the ring lock held and gets a pointer
        // into the slot, so it must copy what it wants to keep.
        reinterpret_cast<rbuf_cb_t>(dest)(s + h->bs_byte, n);
      } else {
        // Type 0 keeps each length prefix in the output, so that the blocks can be told apart
        // later; the other copying types emit payload only.
        uint32_t take = type == 0 ? n + (uint32_t)h->bs_byte : n;
        memcpy(out + total, type == 0 ? s : s + h->bs_byte, take);
        total += take;
        room -= take;
      }
      h->count--;
      h->queued -= n;
      if (type == 1) break;
    }
  }
  pcond_signal(h->writable);
  return type == 2 ? 0 : (int)total;
}

int rbuf_read_block(rbuf_t *h, void *buf, uint32_t len) { return rbuf_read_imp(h, buf, len, 1, 0); }
int rbuf_read_block_wait(rbuf_t *h, void *buf, uint32_t len, int ms) { return rbuf_read_imp(h, buf, len, 1, ms); }
int rbuf_read_cb(rbuf_t *h, rbuf_cb_t cb) { return rbuf_read_imp(h, reinterpret_cast<void *>(cb), 0, 2, 0); }
int rbuf_read(rbuf_t *h, void *buf, uint32_t len) { return rbuf_read_imp(h, buf, len, 0, 0); }
int rbuf_read_data(rbuf_t *h, void *buf, uint32_t len) { return rbuf_read_imp(h, buf, len, 3, 0); }
int rbuf_read_data_wait(rbuf_t *h, void *buf, uint32_t len, int ms) { return rbuf_read_imp(h, buf, len, 3, ms); }

bool rbuf_is_full(rbuf_t *h) {
  RB_ASSERT(h != nullptr, "h!=NULL", false);
  mutex_guard_t g(&h->lock);
  // Reports full while one slot is still free; rbuf_alloc_lock starts dropping only when count
  // reaches depth.
  return h->count + 1 >= h->depth;
}

bool rbuf_is_empty(rbuf_t *h) {
  RB_ASSERT(h != nullptr, "h!=NULL", true);
  mutex_guard_t g(&h->lock);
  return h->read_idx >= h->write_idx;
}

uint32_t rbuf_get_len(rbuf_t *h) {
  RB_ASSERT(h != nullptr, "h!=NULL", 0);
  return h->queued;
}

bool rbuf_has_drop(rbuf_t *h) { return rbuf_get_drop_count(h) != 0; }

uint64_t rbuf_get_drop_count(rbuf_t *h) {
  RB_ASSERT(h != nullptr, "h!=NULL", 0);
  mutex_guard_t g(&h->lock);
  return h->blocks_dropped;
}

int rbuf_get_stat(rbuf_t *h, rbuf_stat_t *out) {
  RB_ASSERT(h != nullptr, "h!=NULL", -1);
  // One lock covers all the fields, so the figures belong to the same moment.
  mutex_guard_t g(&h->lock);
  *out = {h->bytes_written, h->bytes_read, h->bytes_dropped, h->blocks_written, h->read_calls, h->blocks_dropped};
  return 0;
}

// Walks blocks with 2-byte prefixes, as a type 0 read produces them from a ring whose block_size
// is at most 65535. With len 10 and two 3-byte payloads, pos goes 0, 5, 10 and the third call
// returns null. On null, pos and out_len are left untouched.
const void *rbuf_block_next(rbuf_iter_t *it, uint32_t *out_len) {
  if (it == nullptr || it->pos + 2 > it->len) return nullptr;
  uint16_t n;
  memcpy(&n, it->buf + it->pos, 2);
  if (it->pos + 2 + n > it->len) return nullptr;  // a cut block is not handed out
  const void *p = it->buf + it->pos + 2;
  it->pos += 2 + (size_t)n;
  *out_len = n;
  return p;
}
