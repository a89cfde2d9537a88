// Front-end getters and setters: section:key paths, integers, size texts,
// presence tests, the section's keys as a map and filtered section lists.
#include <climits>
#include <cstdint>
#include <cstring>

#include "libconf/conf.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/regex/str_glob.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_map.h"
#include "libpal/string/str_num.h"
#include "libpal/string/str_size.h"
#include "libpal/string/str_vector.h"

namespace {

// Builds typed and path-based access on the plain section and key calls. Path functions split the
// text into a section copy on the stack and a key pointing into the path, then hand over to a
// section and key call. Integer and size getters pass a marker text as the default, so getting the
// marker back means the caller's number is used. Presence tests, the map and the filtered list
// work from name vectors made by the driver, which they free or pass on to the caller.
constexpr const char *kNotFound = "NOT_FOUND";
constexpr size_t kSecSize = 8192;

// Splits "sec<TAB>key" or else "sec:key" (at the first colon); false when
// there is no separator or the section does not fit.
bool split_path(const char *path, char (&sec)[kSecSize], const char **key) {
  if (path == nullptr) return false;
  // TAB is tried first so that a section may contain colons: "a:b", TAB, "c" gives section "a:b"
  // and key "c", while "a:b:c" gives "a" and "b:c".
  const char *sep = strchr(path, '\t');
  if (sep == nullptr) sep = strchr(path, ':');
  // At most 8191 bytes of section fit, leaving one for the terminator.
  if (sep == nullptr || (size_t)(sep - path) >= kSecSize) return false;
  memcpy(sec, path, (size_t)(sep - path));
  sec[sep - path] = 0;
  *key = sep + 1;
  return true;
}

}  // namespace

const char *conf_get_path(conf_t *conf, const char *path, const char *def) {
  char sec[kSecSize];
  const char *key;
  return split_path(path, sec, &key) ? conf_get(conf, sec, key, def) : def;
}

int conf_get_int(conf_t *conf, const char *sec, const char *key, int def) {
  const char *v = conf_get(conf, sec, key, kNotFound);
  return v == nullptr || strcmp(v, kNotFound) == 0 ? def : str_atoi(v);
}

int conf_get_path_int(conf_t *conf, const char *path, int def) {
  char sec[kSecSize];
  const char *key;
  return split_path(path, sec, &key) ? conf_get_int(conf, sec, key, def) : def;
}

int conf_get_path_size(conf_t *conf, const char *path, int def) {
  const char *v = conf_get_path(conf, path, kNotFound);
  if (v == nullptr || strcmp(v, kNotFound) == 0) return def;
  uint64_t n = str_size_atoi(v);
  // Clamping before the cast keeps large sizes positive: 4096m comes back as 2147483647.
  return n > INT_MAX ? INT_MAX : (int)n;
}

int conf_set_path(conf_t *conf, const char *path, const char *val) {
  char sec[kSecSize];
  const char *key;
  return split_path(path, sec, &key) ? conf_set(conf, sec, key, val) : -1;
}

int conf_set_int(conf_t *conf, const char *sec, const char *key, int val) {
  // The longest value, -2147483648, takes 12 bytes with its terminator.
  char text[16];
  str_sprintf_s(text, sizeof text, "%d", val);
  return conf_set(conf, sec, key, text);
}

int conf_set_path_int(conf_t *conf, const char *path, int val) {
  char sec[kSecSize];
  const char *key;
  return split_path(path, sec, &key) ? conf_set_int(conf, sec, key, val) : -1;
}

int conf_has_sec(conf_t *conf, const char *sec) {
  if (sec == nullptr) return 0;
  str_vector_t *v = conf_get_secs(conf);
  int found = v && str_vector_find(v, sec) >= 0;
  str_vector_free(v);
  return found;
}

int conf_has_key(conf_t *conf, const char *sec, const char *key) {
  if (sec == nullptr || key == nullptr) return 0;
  str_vector_t *v = conf_get_keys(conf, sec);
  int found = v && str_vector_find(v, key) >= 0;
  str_vector_free(v);
  return found;
}

str_map_t *conf_get_map(conf_t *conf, const char *sec) {
  str_vector_t *keys = conf_get_keys(conf, sec);
  str_map_t *map = nullptr;
  if (keys && keys->count > 0 && (map = str_map_new(STR_MAP_KEY_COPY | STR_MAP_VAL_COPY)) != nullptr) {
    // A failed add discards the whole map, so the caller never gets a partial one.
    for (uint32_t i = 0; i < keys->count; i++)
      if (str_map_add(map, keys->data[i], conf_get(conf, sec, keys->data[i], "ERROR VAL!!!")) != 0) {
        str_map_free(map);
        map = nullptr;
        break;
      }
  }
  str_vector_free(keys);
  return map;
}

str_vector_t *conf_get_secs_glob(conf_t *conf, const char *patterns) {
  str_vector_t *v = conf_get_secs(conf);
  if (v == nullptr || patterns == nullptr) return v;
  uint32_t w = 0;
  // Compacts in place, which works because w never passes r. For a, b, c where b does not match, c
  // moves to slot 1 and the count becomes 2.
  for (uint32_t r = 0; r < v->count; r++) {
    if (pl_glob_match_list(v->data[r], patterns))
      v->data[w++] = v->data[r];
    else
      os_free(v->data[r]);  // the vector owns its copies
  }
  // The tail still holds pointers that were moved down or freed; clearing them leaves a single
  // reference to each kept text.
  for (uint32_t i = w; i < v->count; i++) v->data[i] = nullptr;
  v->count = w;
  return v;
}
