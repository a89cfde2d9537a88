// The INI dictionary: slots searched by hash then text, insertion at the first
// free slot from the used count, and section-wide removal and rename.
#include "libconf/ini/dictionary.h"

#include <cstring>
#include <string>
#include <vector>

#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/vfile/qxfile.h"

namespace {

// A copy of a text that may be null; false when memory ran out.
bool dup_opt(const char *src, char **out) {
  *out = nullptr;
  // A null source counts as success with a null copy, so a missing value or comment is not
  // mistaken for a failed allocation.
  if (src == nullptr) return true;
  *out = os_strdup(src);
  return *out != nullptr;
}

// True when key is sec itself or begins with sec and a TAB.
bool in_section(const char *key, const char *sec, size_t len) {
  // The character after the prefix decides: for sec "net" both "net" and "net", TAB, "port"
  // belong, but "network" does not.
  return strncmp(key, sec, len) == 0 && (key[len] == 0 || key[len] == '\t');
}

// Replaces every array by one of twice the size; the old arrays stay valid
// when an allocation fails.
int grow(dictionary *d) {
  // The largest size let through doubles to 0x7ffffffe, which still fits an int.
  if (d->size > 0x3fffffff) return -1;
  size_t old = (size_t)d->size, nsize = old * 2;
  auto *val = static_cast<char **>(os_calloc(nsize, sizeof(char *)));
  auto *key = static_cast<char **>(os_calloc(nsize, sizeof(char *)));
  auto *com = static_cast<char **>(os_calloc(nsize, sizeof(char *)));
  auto *hash = static_cast<uint32_t *>(os_calloc(nsize, sizeof(uint32_t)));
  if (!val || !key || !com || !hash) {
    os_free(val);
    os_free(key);
    os_free(com);
    os_free(hash);
    return -1;
  }
  // Slots keep their index, so nothing has to be rehashed: the hash speeds up comparison and does
  // not choose the position.
  memcpy(val, d->val, old * sizeof(char *));
  memcpy(key, d->key, old * sizeof(char *));
  memcpy(com, d->comment, old * sizeof(char *));
  memcpy(hash, d->hash, old * sizeof(uint32_t));
  os_free(d->val);
  os_free(d->key);
  os_free(d->comment);
  os_free(d->hash);
  d->val = val;
  d->key = key;
  d->comment = com;
  d->hash = hash;
  d->size = (int)nsize;
  return 0;
}

void clear_slot(dictionary *d, int i) {
  os_free(d->key[i]);
  os_free(d->val[i]);
  os_free(d->comment[i]);
  // The slot becomes a hole and later entries stay where they are. A null key is what marks a slot
  // as free, so it must be cleared together with lowering n.
  d->key[i] = d->val[i] = d->comment[i] = nullptr;
  d->hash[i] = 0;
  d->n--;
}

}  // namespace

dictionary *dictionary_create(int size) {
  if (size < DICT_MIN_SIZE) size = DICT_MIN_SIZE;
  auto *d = static_cast<dictionary *>(os_calloc(1, sizeof(dictionary)));
  if (d == nullptr) return nullptr;
  d->size = size;
  d->val = static_cast<char **>(os_calloc((size_t)size, sizeof(char *)));
  d->key = static_cast<char **>(os_calloc((size_t)size, sizeof(char *)));
  d->comment = static_cast<char **>(os_calloc((size_t)size, sizeof(char *)));
  d->hash = static_cast<uint32_t *>(os_calloc((size_t)size, sizeof(uint32_t)));
  // The struct was zeroed, so dictionary_free can take it with some arrays still null.
  if (!d->val || !d->key || !d->comment || !d->hash) {
    dictionary_free(d);
    return nullptr;
  }
  return d;
}

void dictionary_free(dictionary *d) {
  if (d == nullptr) return;
  // The test of d->key covers a dictionary whose creation failed halfway; when other arrays are
  // missing, every key is still null and the loop skips them.
  for (int i = 0; i < d->size && d->key; i++) {
    if (d->key[i] == nullptr) continue;
    os_free(d->key[i]);
    os_free(d->val[i]);
    os_free(d->comment[i]);
  }
  os_free(d->val);
  os_free(d->key);
  os_free(d->comment);
  os_free(d->hash);
  os_free(d->tail);
  os_free(d);
}

// Jenkins one-at-a-time hash of the whole key, section part included.
uint32_t dictionary_key_hash(const char *key) {
  if (key == nullptr) return 0;
  uint32_t h = 0;
  for (const char *p = key; *p; p++) {
    // The cast to signed char gives the same hash whether plain char is signed or not: byte 0xE9
    // adds 0xFFFFFFE9 on either kind of platform.
    h += (uint32_t)(int32_t)(signed char)*p;
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

int dictionary_find(const dictionary *d, const char *key) {
  if (d == nullptr || key == nullptr) return -1;
  uint32_t h = dictionary_key_hash(key);
  // Every used slot is seen once n of them have been compared.
  for (int i = 0, seen = 0; i < d->size && seen < d->n; i++) {
    if (d->key[i] == nullptr) continue;
    seen++;
    // Comparing hashes first spares most string comparisons, so a stored hash must match its key
    // text or the entry can't be found.
    if (d->hash[i] == h && strcmp(d->key[i], key) == 0) return i;
  }
  return -1;
}

// A key stored with a null value also yields def. A returned value belongs to the dictionary and
// is freed when that key is set again or removed.
const char *dictionary_lookup(const dictionary *d, const char *key, const char *def) {
  int i = dictionary_find(d, key);
  return i >= 0 && d->val[i] != nullptr ? d->val[i] : def;
}

// Null means either that the key is absent or that it has no comment.
const char *dictionary_get_comment(const dictionary *d, const char *key) {
  int i = dictionary_find(d, key);
  return i >= 0 ? d->comment[i] : nullptr;
}

int dictionary_set2(dictionary *d, const char *key, const char *val, const char *comment) {
  if (d == nullptr || key == nullptr) return -1;
  int i = dictionary_find(d, key);
  // An existing key keeps its slot and its old comment; the comment argument counts just for a new
  // key.
  if (i >= 0) {
    char *v;
    // Copying before freeing keeps the old value when memory runs out, and lets val point into the
    // value being replaced.
    if (!dup_opt(val, &v)) return -1;
    os_free(d->val[i]);
    d->val[i] = v;
    return 0;
  }
  // Growing a full table here guarantees a free slot, without which the search below would not
  // end.
  if (d->n == d->size && grow(d) != 0) return -1;
  char *k = os_strdup(key), *v, *c;
  bool ok = k != nullptr;
  // dup_opt stands before && so that it runs even after an earlier failure; v and c are then set
  // before the cleanup frees them.
  ok = dup_opt(val, &v) && ok;
  ok = dup_opt(comment, &c) && ok;
  if (!ok) {
    os_free(k);
    os_free(v);
    os_free(c);
    return -1;
  }
  // Without holes, slot n is the first free one. After five inserts and the removal of slot 1, n
  // is 4, slot 4 is taken and the new key goes to slot 5; the hole is reached after wrapping
  // round.
  int slot = d->n;
  while (d->key[slot] != nullptr) slot = slot + 1 == d->size ? 0 : slot + 1;
  d->key[slot] = k;
  d->val[slot] = v;
  d->comment[slot] = c;
  d->hash[slot] = dictionary_key_hash(key);
  d->n++;
  return 0;
}

int dictionary_set_value(dictionary *d, const char *key, const char *val) {
  return dictionary_set2(d, key, val, nullptr);
}

int dictionary_set_tail(dictionary *d, const char *text) {
  if (d == nullptr) return -1;
  char *t;
  // Null text removes the tail, and a failed copy leaves the old one in place.
  if (!dup_opt(text, &t)) return -1;
  os_free(d->tail);
  d->tail = t;
  return 0;
}

int dictionary_remove(dictionary *d, const char *key) {
  int i = dictionary_find(d, key);
  if (i < 0) return -1;
  clear_slot(d, i);
  return 0;
}

int dictionary_unset_sec(dictionary *d, const char *sec) {
  // -2 stands for bad arguments here and, at the end, for a section of which no entry was found.
  if (d == nullptr || sec == nullptr) return -2;
  size_t len = strlen(sec);
  int removed = 0;
  for (int i = 0; i < d->size; i++) {
    if (d->key[i] != nullptr && in_section(d->key[i], sec, len)) {
      clear_slot(d, i);
      removed++;
    }
  }
  return removed ? 0 : -2;
}

// The new keys are all built before any slot changes, so a failed
// allocation leaves the document as it was.
int dictionary_secrename(dictionary *d, const char *old, const char *nsec) {
  if (d == nullptr || old == nullptr || nsec == nullptr) return -2;
  // Looks for an entry whose key is exactly nsec, so renaming a section that has its own entry to
  // the same name is refused too.
  if (dictionary_find(d, nsec) >= 0) {
    PL_LOG(LOG_LV_ERR, "conf", "nsec=%s exist error\n", nsec);
    return -1;
  }
  size_t len = strlen(old);
  std::vector<std::pair<int, char *>> renamed;
  bool ok = true;
  for (int i = 0; i < d->size && ok; i++) {
    if (d->key[i] == nullptr || !in_section(d->key[i], old, len)) continue;
    // What follows the old name is kept, either nothing or a TAB and the key: renaming "net" to
    // "lan" turns "net", TAB, "port" into "lan", TAB, "port".
    std::string k = std::string(nsec) + (d->key[i] + len);
    char *copy = os_strdup(k.c_str());
    ok = copy != nullptr;
    if (ok) renamed.emplace_back(i, copy);
  }
  if (!ok) {
    for (auto &r : renamed) os_free(r.second);
    PL_LOG(LOG_LV_ERR, "conf", "memory allocation failure\n");
    return -1;
  }
  // Nothing can fail from here on. The copies pass to the dictionary, and values, comments and
  // slot order stay untouched.
  for (auto &r : renamed) {
    os_free(d->key[r.first]);
    d->key[r.first] = r.second;
    // Without the new hash, dictionary_find would reject the entry before comparing its text.
    d->hash[r.first] = dictionary_key_hash(r.second);
  }
  return renamed.empty() ? -2 : 0;
}

void dictionary_print(const dictionary *d, qxfile_t *out) {
  if (d == nullptr || out == nullptr) return;
  if (d->n < 1) {
    qx_fprintf(out, "empty dictionary\n");
    return;
  }
  // Goes through the full size rather than n, since removals can leave used slots beyond index n.
  for (int i = 0; i < d->size; i++)
    if (d->key[i] != nullptr) qx_fprintf(out, "%20s\t[%s]\n", d->key[i], d->val[i] ? d->val[i] : "UNDEF");
}
