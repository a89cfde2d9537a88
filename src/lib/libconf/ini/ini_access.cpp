// INI accessors: section counts and names, keys of a section, typed getters
// and the changes by whole key ("section<TAB>key").
#include <climits>
#include <cstdlib>
#include <cstring>

#include "libconf/ini/iniparser.h"
#include "libpal/vfile/qxfile.h"

namespace {

// A null key marks a free slot, so it is tested before strchr. Removals can leave such slots
// between used ones, which is why the loops below run to size and not to n.
bool is_section(const char *key) { return key != nullptr && strchr(key, '\t') == nullptr; }

// The part of key after "sec<TAB>", or null when key is not in that section.
const char *key_in(const char *key, const char *sec, size_t len) {
  // Equality over len bytes proves that key is at least that long, so key[len] is in bounds. The
  // TAB test then keeps "network<TAB>port" out of section "net". An empty sec matches the keys
  // that start with a TAB.
  if (key == nullptr || strncmp(key, sec, len) != 0 || key[len] != '\t') return nullptr;
  return key + len + 1;
}

}  // namespace

int ini_sec_count(const dictionary *d) {
  if (d == nullptr) return -1;
  int n = 0;
  for (int i = 0; i < d->size; i++)
    if (is_section(d->key[i])) n++;
  return n;
}

// n drops only on section slots, as the && skips the decrement for the others: with n = 1 the
// first section lowers it to 0 and the second is returned.
const char *ini_sec_name(const dictionary *d, int n) {
  if (d == nullptr || n < 0) return nullptr;
  for (int i = 0; i < d->size; i++)
    if (is_section(d->key[i]) && n-- == 0) return d->key[i];
  return nullptr;
}

int ini_sec_key_count(const dictionary *d, const char *sec) {
  if (d == nullptr || sec == nullptr) return 0;
  size_t len = strlen(sec);
  int n = 0;
  for (int i = 0; i < d->size; i++)
    if (key_in(d->key[i], sec, len)) n++;
  return n;
}

const char **ini_sec_keys(const dictionary *d, const char *sec, const char **out) {
  if (d == nullptr || sec == nullptr || out == nullptr) return nullptr;
  size_t len = strlen(sec);
  int n = 0;
  for (int i = 0; i < d->size; i++)
    if (const char *k = key_in(d->key[i], sec, len)) out[n++] = k;
  // A section that exists without keys still returns out, with nothing written to it, so the
  // caller takes the length from ini_sec_key_count.
  if (n == 0 && dictionary_find(d, sec) < 0) return nullptr;
  return out;
}

const char *ini_get_str(const dictionary *d, const char *key, const char *def) {
  if (d == nullptr || key == nullptr) return def;
  return dictionary_lookup(d, key, def);
}

long ini_get_long(const dictionary *d, const char *key, long notfound) {
  const char *v = ini_get_str(d, key, nullptr);
  // Base 0 reads "0x1F" as 31 and "010" as octal 8. A value with no leading number gives 0, not
  // notfound.
  return v ? strtol(v, nullptr, 0) : notfound;
}

int ini_get_int(const dictionary *d, const char *key, int notfound) {
  const char *v = ini_get_str(d, key, nullptr);
  if (v == nullptr) return notfound;
  long n = strtol(v, nullptr, 0);
  // Where long is wider than int, the value is clamped before the cast: 3000000000 becomes INT_MAX
  // instead of wrapping.
  return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : (int)n;
}

double ini_get_real(const dictionary *d, const char *key, double notfound) {
  const char *v = ini_get_str(d, key, nullptr);
  return v ? strtod(v, nullptr) : notfound;
}

int ini_get_bool(const dictionary *d, const char *key, int notfound) {
  const char *v = ini_get_str(d, key, nullptr);
  if (v == nullptr) return notfound;
  // Only the first character decides, so "true" and "10" both give 1. strchr also finds the
  // terminating NUL, so without the v[0] test an empty value would count as true.
  if (strchr("yYtT1", v[0]) && v[0]) return 1;
  if (strchr("nNfF0", v[0]) && v[0]) return 0;
  return notfound;
}

// Slot 0 is a valid index, hence >= 0. A section name counts as an entry too.
int ini_has_entry(const dictionary *d, const char *key) { return dictionary_find(d, key) >= 0 ? 1 : 0; }
int ini_set_entry(dictionary *d, const char *key, const char *val) { return dictionary_set_value(d, key, val); }
int ini_del_entry(dictionary *d, const char *key) { return dictionary_remove(d, key); }
int ini_unset_sec(dictionary *d, const char *sec) { return dictionary_unset_sec(d, sec); }
int ini_secrename(dictionary *d, const char *old, const char *nsec) { return dictionary_secrename(d, old, nsec); }

// Lists the slots in table order without comments or tail, unlike ini_write_all; sections show as
// UNDEF because their value is null.
void ini_print_all(const dictionary *d, qxfile_t *out) {
  if (d == nullptr || out == nullptr) return;
  for (int i = 0; i < d->size; i++) {
    if (d->key[i] == nullptr) continue;
    if (d->val[i] == nullptr)
      qx_fprintf(out, "[%s]=UNDEF\n", d->key[i]);
    else
      qx_fprintf(out, "[%s]=[%s]\n", d->key[i], d->val[i]);
  }
}
