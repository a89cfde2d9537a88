// Numbered lists in a section: the values of keys "0", "1", ... read in
// numeric order of the keys and written back as "0" .. "n-1".
#include <algorithm>
#include <cstring>
#include <vector>

#include "libconf/conf.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_tools.h"
#include "libpal/string/str_vector.h"

namespace {

constexpr uint32_t kVecFlags = STR_VEC_OWN | STR_VEC_NO_EMPTY | STR_VEC_UNIQUE;

bool all_digits(const char *s) { return *s && strspn(s, "0123456789") == strlen(s); }

// Numeric order of two all-digit texts of any length: fewer significant
// digits first, then by text.
bool num_less(const char *a, const char *b) {
  a += strspn(a, "0");
  b += strspn(b, "0");
  size_t la = strlen(a), lb = strlen(b);
  return la != lb ? la < lb : strcmp(a, b) < 0;
}

// Writes the items as keys "0" .. "n-1" over the old ones (keeping their
// slots and comments), then removes every other all-digit key, so that no
// stale item survives above the new count.
int write_list(conf_t *conf, const char *sec, const str_vector_t *list) {
  char name[16];
  for (uint32_t i = 0; i < list->count; i++) {
    str_sprintf_s(name, sizeof name, "%u", i);
    if (conf_set(conf, sec, name, list->data[i]) != 0) return -1;
  }
  str_vector_t *keys = conf_get_keys(conf, sec);
  if (keys == nullptr) return -1;
  str_sprintf_s(name, sizeof name, "%u", list->count);
  for (uint32_t i = 0; i < keys->count; i++) {
    const char *k = keys->data[i];
    if (!all_digits(k)) continue;
    bool keep = (strlen(k) == 1 || k[0] != '0') && num_less(k, name);
    if (!keep) conf_del_key(conf, sec, k);
  }
  str_vector_free(keys);
  return 0;
}

}  // namespace

str_vector_t *conf_get_list(conf_t *conf, const char *sec) {
  str_vector_t *keys = conf_get_keys(conf, sec);
  if (keys == nullptr || keys->count == 0) {
    str_vector_free(keys);
    return nullptr;
  }
  std::vector<const char *> nums;
  for (uint32_t i = 0; i < keys->count; i++)
    if (all_digits(keys->data[i])) nums.push_back(keys->data[i]);
  std::stable_sort(nums.begin(), nums.end(), num_less);
  str_vector_t *list = str_vector_new(kVecFlags);
  for (const char *k : nums)
    if (list && str_vector_push_back(list, conf_get(conf, sec, k, "ERROR VAL!!!")) != 0) {
      str_vector_free(list);
      list = nullptr;
    }
  str_vector_free(keys);
  return list;
}

int conf_list_add(conf_t *conf, const char *sec, const char *val) {
  if (val == nullptr) return -1;
  str_vector_t *list = conf_get_list(conf, sec);
  if (list == nullptr) return -1;
  int rc = 0;
  if (*val && str_vector_find(list, val) < 0)
    rc = str_vector_push_back(list, val) == 0 ? write_list(conf, sec, list) : -1;
  str_vector_free(list);
  return rc;
}

int conf_list_del(conf_t *conf, const char *sec, const char *val) {
  if (val == nullptr) return -1;
  str_vector_t *list = conf_get_list(conf, sec);
  if (list == nullptr) return -1;
  int rc = str_vector_remove(list, val) == 0 ? write_list(conf, sec, list) : 0;
  str_vector_free(list);
  return rc;
}

int conf_list_clear(conf_t *conf, const char *sec) {
  str_vector_t *keys = conf_get_keys(conf, sec);
  int rc = keys && keys->count > 0 ? 0 : -1;
  for (uint32_t i = 0; keys && i < keys->count; i++)
    if (all_digits(keys->data[i])) conf_del_key(conf, sec, keys->data[i]);
  str_vector_free(keys);
  return rc;
}
