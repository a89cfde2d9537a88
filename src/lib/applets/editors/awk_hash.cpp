// awk's chained hash of variables, files and functions: 61 buckets at first,
// growing through a fixed list of sizes; for-in walks it in bucket order.
#include <cstring>

#include "applets/editors/awk_int.h"

namespace {

constexpr unsigned kSizes[] = {251, 1021, 4093, 16381, 65521};
constexpr unsigned kFirst = 61;
constexpr unsigned kMaxGrowths = 5;

// Unsigned arithmetic wraps on long names. The signed char cast makes bytes from 0x80 up count as
// negative whether or not plain char is signed. "ab" gives 97 * 63 + 98 = 6209, which is bucket 48
// of 61.
inline uint32_t hashidx(const char *name, size_t len) {
  uint32_t h = 0;
  for (size_t i = 0; i < len; i++) h = h * 63 + (uint32_t)(int32_t)(signed char)name[i];
  return h;
}

// Relinks the existing items by their stored hash, so item pointers stay valid and the index needs
// no update. Pushing at the head changes the order inside chains, and with it the for-in order.
// The caller must check glen first, as it subscripts kSizes.
void hash_rebuild(awk_state_t *st, awk_hash_t *h) {
  unsigned nsize = kSizes[h->glen++];
  auto **ni = static_cast<awk_hitem_t **>(awk_zalloc(st, nsize * sizeof(awk_hitem_t *)));
  for (unsigned i = 0; i < h->csize; i++) {
    awk_hitem_t *hi = h->items[i];
    while (hi) {
      awk_hitem_t *next = hi->next;
      unsigned idx = hi->hval % nsize;
      hi->next = ni[idx];
      ni[idx] = hi;
      hi = next;
    }
  }
  awk_free(st, h->items);
  h->items = ni;
  h->csize = nsize;
}

constexpr unsigned kIndexFrom = 64;  // items before a hash gets its index

// The mask must be a power of two minus one. With mask 255, hashes 1 and 2 land in slots 243 and
// 230.
inline unsigned slot_of(uint32_t hv, unsigned mask) { return (unsigned)((hv * 0x9E3779B1u) >> 7) & mask; }

// Does not look for duplicates, and ends only because awk_hash_find keeps the index at most half
// full.
void index_put(awk_hash_t *h, awk_hitem_t *hi) {
  unsigned i = slot_of(hi->hval, h->idx_mask);
  while (h->idx[i] != nullptr) i = (i + 1) & h->idx_mask;
  h->idx[i] = hi;
}

void index_build(awk_state_t *st, awk_hash_t *h, unsigned size) {
  awk_free(st, h->idx);
  h->idx = static_cast<awk_hitem_t **>(awk_zalloc(st, size * sizeof(awk_hitem_t *)));
  h->idx_mask = size - 1;
  for (unsigned b = 0; b < h->csize; b++)
    for (awk_hitem_t *hi = h->items[b]; hi; hi = hi->next) index_put(h, hi);
}

// An empty slot proves the name absent, which holds only while index_del leaves no gap in a probe
// sequence.
awk_hitem_t *index_get(const awk_hash_t *h, uint32_t hv, const char *name, size_t len) {
  for (unsigned i = slot_of(hv, h->idx_mask);; i = (i + 1) & h->idx_mask) {
    awk_hitem_t *hi = h->idx[i];
    if (hi == nullptr) return nullptr;
    if (hi->hval == hv && hi->nlen == len && memcmp(hi->name, name, len) == 0) return hi;
  }
}

// Linear probing: the entries after a removed one move back to keep every
// probe sequence unbroken.
void index_del(awk_hash_t *h, awk_hitem_t *item) {
  unsigned m = h->idx_mask;
  // The item must be in the index, or this probe would not stop at it.
  unsigned i = slot_of(item->hval, m);
  while (h->idx[i] != item) i = (i + 1) & m;
  h->idx[i] = nullptr;
  for (unsigned j = (i + 1) & m; h->idx[j] != nullptr; j = (j + 1) & m) {
    awk_hitem_t *e = h->idx[j];
    unsigned home = slot_of(e->hval, m);
    // An entry stays if its home lies cyclically after the hole i and up to j. With i = 3 and j =
    // 5, home 4 stays but home 3 moves; with i = 254 and j = 1 wrapped, home 0 stays but home 250
    // moves.
    bool move = i <= j ? (home <= i || home > j) : (home <= i && home > j);
    if (move) {
      h->idx[i] = e;
      h->idx[j] = nullptr;
      i = j;
    }
  }
}

}  // namespace

awk_hash_t *awk_hash_init(awk_state_t *st) {
  auto *h = static_cast<awk_hash_t *>(awk_zalloc(st, sizeof(awk_hash_t)));
  h->csize = kFirst;
  h->items = static_cast<awk_hitem_t **>(awk_zalloc(st, kFirst * sizeof(awk_hitem_t *)));
  return h;
}

awk_hitem_t *awk_hash_search(awk_hash_t *h, const char *name, size_t len) {
  if (h->items == nullptr) return nullptr;
  uint32_t hv = hashidx(name, len);
  if (h->idx != nullptr) return index_get(h, hv, name, len);
  for (awk_hitem_t *hi = h->items[hv % h->csize]; hi; hi = hi->next)
    if (hi->hval == hv && hi->nlen == len && memcmp(hi->name, name, len) == 0) return hi;
  return nullptr;
}

// Returns the item of that name, adding one with a zeroed value if there is none; awk_hash_search
// never adds.
awk_hitem_t *awk_hash_find(awk_state_t *st, awk_hash_t *h, const char *name, size_t len) {
  uint32_t hv = hashidx(name, len);
  if (h->items == nullptr) h->items = static_cast<awk_hitem_t **>(awk_zalloc(st, h->csize * sizeof(awk_hitem_t *)));
  if (h->idx != nullptr) {
    if (awk_hitem_t *hi = index_get(h, hv, name, len)) return hi;
  } else {
    for (awk_hitem_t *hi = h->items[hv % h->csize]; hi; hi = hi->next)
      if (hi->hval == hv && hi->nlen == len && memcmp(hi->name, name, len) == 0) return hi;
  }
  // nel already counts the new item, so 61 buckets become 251 at the 489th. This must precede the
  // bucket choice below, which depends on csize.
  if (++h->nel > 8 * h->csize && h->glen < kMaxGrowths) hash_rebuild(st, h);
  auto *hi = static_cast<awk_hitem_t *>(awk_alloc(st, offsetof(awk_hitem_t, name) + len + 1));
  memset(hi, 0, offsetof(awk_hitem_t, name));
  memcpy(hi->name, name, len);
  hi->name[len] = 0;
  hi->hval = hv;
  hi->nlen = (uint32_t)len;
  h->nbytes += (unsigned)len + 1;
  unsigned idx = hv % h->csize;
  hi->next = h->items[idx];
  h->items[idx] = hi;
  // The 64th item builds an index of 256 slots; the 128th needs 258, so it is rebuilt with 512. A
  // rebuild reads the chains, so the item must be linked by now and is not put in separately.
  if (h->idx != nullptr && (h->nel + 1) * 2 <= h->idx_mask + 1) {
    index_put(h, hi);
  } else if (h->nel >= kIndexFrom) {
    unsigned size = h->idx ? (h->idx_mask + 1) * 2 : 256;
    while (size < h->nel * 2 + 2) size *= 2;
    index_build(st, h, size);
  }
  return hi;
}

// Fixed text is not released, and an array's hash goes only if this variable owns it; that call
// can recurse through nested values.
static void free_item_value(awk_state_t *st, awk_hitem_t *hi) {
  awk_var_t *v = &hi->v;
  if (v->s && !(v->flags & VF_FIXED)) awk_free(st, v->s);
  if ((v->flags & VF_ARRAY) && (v->flags & VF_OWNHASH)) awk_hash_free(st, v->x.array);
}

void awk_hash_remove(awk_state_t *st, awk_hash_t *h, const char *name, size_t len) {
  if (h->items == nullptr) return;
  uint32_t hv = hashidx(name, len);
  awk_hitem_t **pp = &h->items[hv % h->csize];
  for (awk_hitem_t *hi; (hi = *pp) != nullptr; pp = &hi->next) {
    if (hi->hval == hv && hi->nlen == len && memcmp(hi->name, name, len) == 0) {
      // Must run before the item is freed, since it reads the item's hash and compares its
      // address.
      if (h->idx != nullptr) index_del(h, hi);
      *pp = hi->next;
      h->nel--;
      h->nbytes -= (unsigned)len + 1;
      free_item_value(st, hi);
      awk_free(st, hi);
      return;
    }
  }
}

// Keeps the grown bucket array and glen, so a refilled hash starts at its last size. Without an
// index, lookups go back to the chains until 64 items are reached again.
void awk_hash_clear(awk_state_t *st, awk_hash_t *h) {
  if (h->items == nullptr) return;
  for (unsigned i = 0; i < h->csize; i++) {
    awk_hitem_t *hi = h->items[i];
    while (hi) {
      awk_hitem_t *next = hi->next;
      free_item_value(st, hi);
      awk_free(st, hi);
      hi = next;
    }
    h->items[i] = nullptr;
  }
  h->nel = 0;
  h->nbytes = 0;
  awk_free(st, h->idx);
  h->idx = nullptr;
  h->idx_mask = 0;
}

void awk_hash_free(awk_state_t *st, awk_hash_t *h) {
  awk_hash_clear(st, h);
  awk_free(st, h->items);
  awk_free(st, h);
}
