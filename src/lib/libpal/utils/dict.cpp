// The string dictionary: MurmurHash2 of the key, probing i = 5i + 1 +
// perturb, growth when two thirds of the slots are taken, rebuilds that drop
// the deleted marks.
#include "libpal/utils/dict.h"

#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

namespace {

// Stands in a slot whose entry was removed. It is an address to compare with, not text, so live()
// is tested before a key is read or freed.
const char *const kDeleted = reinterpret_cast<const char *>(~uintptr_t{0});

bool live(const dict_slot_t &s) { return s.key != nullptr && s.key != kDeleted; }

char *copy_text(const char *s) {
  size_t n = strlen(s) + 1;
  char *c = static_cast<char *>(os_malloc(n));
  if (c) memcpy(c, s, n);
  return c;
}

void free_value(const dict_t *d, void *v) {
  if (d->flags & (DICT_COPY_VAL | DICT_OWN_VAL)) os_free(v);
}

// The slot for key: its live entry, else the first deleted mark met, else
// the empty slot that ended the search; none after size probes.
dict_slot_t *lookup(dict_t *d, const char *key, uint32_t hash) {
  // The size is a power of two, so the mask acts as a modulo. In 8 slots, hash 13 starts at 13 & 7
  // = 5, goes on to (25 + 1 + 13) & 7 = 7, then, with perturb shifted to 0, to (35 + 1) & 7 = 4.
  uint32_t mask = (uint32_t)d->size - 1, i = hash & mask;
  auto match = [&](const dict_slot_t &s) {
    return s.key == key || (live(s) && s.hash == hash && strcmp(s.key, key) == 0);
  };
  dict_slot_t *s = &d->slots[i];
  if (s->key == nullptr || match(*s)) return s;
  // A deleted mark is only remembered here: the key may still live further along the probe path,
  // and stopping early would let dict_set add it twice.
  dict_slot_t *free_slot = s->key == kDeleted ? s : nullptr;
  uint32_t perturb = hash;
  for (int n = 0; n < d->size; n++, perturb >>= 5) {
    i = mask & (5 * i + 1 + perturb);
    s = &d->slots[i];
    if (s->key == nullptr) return free_slot ? free_slot : s;
    if (match(*s)) return s;
    if (s->key == kDeleted && free_slot == nullptr) free_slot = s;
  }
  return nullptr;
}

// Grows by four times the live count below 64001 slots, by two above; a
// table of unchanged size is rebuilt only to drop its deleted marks.
bool resize(dict_t *d) {
  // With size 8 and 6 live entries, 4 * 6 = 24 doubles n to 16 and then 32. With 1 live entry and
  // 5 deleted ones, n stays 8.
  int factor = d->size < 64001 ? 4 : 2;
  int n = d->size;
  while ((int64_t)factor * d->used >= n) n *= 2;
  if (n == d->size && d->fill == d->used) return true;
  // Zeroed memory makes every new slot read as never used. The table is untouched until this
  // succeeds, so a failed resize leaves the slot pointers held by dict_set valid.
  auto *slots = static_cast<dict_slot_t *>(os_malloc0((size_t)n * sizeof(dict_slot_t)));
  if (slots == nullptr) return false;
  dict_slot_t *old = d->slots;
  int old_size = d->size;
  d->slots = slots;
  d->size = n;
  d->used = d->fill = 0;
  // Keys and values move by pointer, so their ownership does not change and only the old array is
  // freed. The new slots and size must already be in place, because lookup reads them.
  for (int k = 0; k < old_size; k++) {
    if (!live(old[k])) continue;
    uint32_t h = dict_hash(old[k].key);
    dict_slot_t *s = lookup(d, old[k].key, h);  // a fresh table always has room
    *s = {old[k].key, old[k].value, h};
    d->used++, d->fill++;
  }
  os_free(old);
  return true;
}

}  // namespace

uint32_t dict_hash(const char *key) {
  size_t len = strlen(key);
  if (len == 0) return 0;
  constexpr uint32_t m = 0x5bd1e995;
  uint32_t h = (uint32_t)len ^ 0xbadcafe;
  const auto *p = reinterpret_cast<const unsigned char *>(key);
  for (; len >= 4; p += 4, len -= 4) {
    uint32_t k;
    memcpy(&k, p, 4);  // little-endian words on this platform
    k *= m;
    k ^= k >> 24;
    k *= m;
    h = h * m ^ k;
  }
  // The one to three bytes left over fall through to case 1, so the multiplication runs once for
  // any tail and not at all without one.
  switch (len) {
    case 3: h ^= (uint32_t)p[2] << 16; [[fallthrough]];
    case 2: h ^= (uint32_t)p[1] << 8; [[fallthrough]];
    case 1: h ^= p[0]; h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

dict_t *dict_init(int flags) {
  auto *d = static_cast<dict_t *>(os_malloc0(sizeof(dict_t)));
  if (d == nullptr) return nullptr;
  d->slots = static_cast<dict_slot_t *>(os_malloc0(8 * sizeof(dict_slot_t)));
  if (d->slots == nullptr) {
    os_free(d);
    return nullptr;
  }
  d->flags = flags;
  d->size = 8;
  return d;
}

void dict_exit(dict_t *d) {
  PL_ASSERT_TAG("pal", d != nullptr, "d!=NULL");
  for (int i = 0; i < d->size; i++) {
    if (!live(d->slots[i])) continue;
    if (d->flags & DICT_COPY_KEY) os_free(const_cast<char *>(d->slots[i].key));
    free_value(d, d->slots[i].value);
  }
  os_free(d->slots);
  os_free(d);
}

int dict_set(dict_t *d, const char *key, void *value) {
  PL_ASSERT_TAG("pal", d != nullptr, "d!=NULL");
  PL_ASSERT_TAG("pal", key != nullptr, "key!=NULL");
  uint32_t h = dict_hash(key);
  dict_slot_t *s = lookup(d, key, h);
  if (s == nullptr) {
    PL_LOG(LOG_LV_DBG, "pal", "dict_lookup failed resize retry...\n");
    if (!resize(d) || (s = lookup(d, key, h)) == nullptr) return -1;
  }
  void *stored = value;
  // The value is copied before the slot is touched, so a failed allocation keeps the old entry.
  if ((d->flags & DICT_COPY_VAL) && value != nullptr) {
    stored = copy_text(static_cast<const char *>(value));
    if (stored == nullptr) return -1;
  }
  // Replacing keeps the key already stored. Setting the same owned pointer again must not free it,
  // hence the comparison.
  if (live(*s)) {
    if (s->value != stored) free_value(d, s->value);
    s->value = stored;
    return 0;
  }
  const char *k = key;
  if (d->flags & DICT_COPY_KEY) {
    k = copy_text(key);
    if (k == nullptr) {
      if (stored != value) os_free(stored);
      return -1;
    }
  }
  *s = {k, stored, h};
  d->used++, d->fill++;
  // In 8 slots the sixth insertion triggers this: 18 >= 16, while five give 15. The 64-bit
  // products avoid overflow.
  if ((int64_t)d->fill * 3 >= (int64_t)d->size * 2 && !resize(d)) {
    // Give the slot up again: the table holds no entry for the key.
    if (d->flags & DICT_COPY_KEY) os_free(const_cast<char *>(k));
    free_value(d, stored);
    *s = {kDeleted, nullptr, 0};
    // Only used goes back; fill still counts the slot, which is now a deleted mark.
    d->used--;
    return -1;
  }
  return 0;
}

void *dict_get(dict_t *d, const char *key, void *def) {
  if (d == nullptr || key == nullptr) return def;
  dict_slot_t *s = lookup(d, key, dict_hash(key));
  // A key stored with a null value yields null, not def.
  return s && live(*s) ? s->value : def;
}

int dict_del(dict_t *d, const char *key) {
  PL_ASSERT_TAG("pal", d != nullptr, "d!=NULL");
  PL_ASSERT_TAG("pal", key != nullptr, "key!=NULL");
  dict_slot_t *s = lookup(d, key, dict_hash(key));
  if (s == nullptr || !live(*s)) return -1;
  if (d->flags & DICT_COPY_KEY) os_free(const_cast<char *>(s->key));
  // A null key here would end the probe path early and hide entries placed beyond this slot.
  s->key = kDeleted;
  free_value(d, s->value);
  s->value = nullptr;
  d->used--;
  return 0;
}

int dict_count(dict_t *d) { return d ? d->used : 0; }

int dict_next(dict_t *d, int index, const char **key, void **value) {
  if (d == nullptr || key == nullptr || value == nullptr || index < 0) return -1;
  for (int i = index; i < d->size; i++) {
    if (live(d->slots[i])) {
      *key = d->slots[i].key;
      *value = d->slots[i].value;
      // The result is one past the slot found, so it is positive even for slot 0. A rebuild in
      // dict_set reorders the slots and upsets a running walk; dict_del moves nothing.
      return i + 1;
    }
  }
  *key = nullptr;
  *value = nullptr;
  return -1;
}

void dict_dump(dict_t *d, FILE *out) {
  if (d == nullptr || out == nullptr) return;
  const char *k;
  void *v;
  for (int i = dict_next(d, 0, &k, &v); i > 0; i = dict_next(d, i, &k, &v))
    fprintf(out, "[rank=%d] %s: %s\n", i, k, v ? static_cast<const char *>(v) : "UNDEF");
}

int dict_get_key_list(dict_t *d, dict_key_list_t **out) {
  PL_ASSERT_TAG("pal", d != nullptr, "d!=NULL");
  dict_key_list_t **tail = out;
  *out = nullptr;
  const char *k;
  void *v;
  int i;
  for (i = dict_next(d, 0, &k, &v); i > 0; i = dict_next(d, i, &k, &v)) {
    auto *n = static_cast<dict_key_list_t *>(os_malloc(sizeof(dict_key_list_t)));
    if (n == nullptr) break;
    n->key = copy_text(k);
    n->next = nullptr;
    *tail = n;
    tail = &n->next;
  }
  // This is -1 when the walk reached the end, or a positive index when a node allocation failed
  // and the list is partial.
  return i;
}
