// Reading a URL's query: decoded values with defaults, numbers and sizes,
// presence tests, and the map of all pairs.
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/network/url.h"
#include "libpal/network/url_int.h"
#include "libpal/string/str_enc.h"
#include "libpal/string/str_kv.h"
#include "libpal/string/str_map.h"
#include "libpal/string/str_num.h"
#include "libpal/string/str_size.h"
#include "libpal/string/str_vector.h"

namespace {

const char *query_of(const char *text) {
  const char *q = strchr(text, '?');
  return q ? q + 1 : text;
}

// The raw (still escaped) value of key into out; false when absent or too long.
bool raw_value(const char *text, const char *key, char *out, size_t size) {
  return text && key && str_kv_get(query_of(text), "&", key, out, size) == 0;
}

}  // namespace

int url_get_query_buf(const char *text, const char *key, const char *def, char *out, size_t size) {
  PL_ASSERT_RET(out && size, -1);
  char raw[URL_STORE_SIZE];
  if (!raw_value(text, key, raw, sizeof raw)) {
    url_copy(out, size, def ? def : "");
    return -1;
  }
  char value[URL_STORE_SIZE];
  str_unescape_url_args(raw, value, sizeof value);
  return url_copy(out, size, value) ? 0 : -1;
}

char *url_get_query(const char *text, const char *key, const char *def, char *out, size_t size) {
  url_get_query_buf(text, key, def, out, size);
  return out;
}

char *url_get_query_dup(const char *text, const char *key, const char *def) {
  char value[URL_PART_SIZE];
  url_get_query_buf(text, key, def, value, sizeof value);
  return os_strdup(value);
}

namespace {

// The decoded value when the key is present with a non-empty value of at most 63 bytes.
bool number_text(const char *text, const char *key, char *out) {
  enum { kNumberMax = 64 };
  char raw[kNumberMax];
  if (!raw_value(text, key, raw, sizeof raw) || raw[0] == 0) return false;
  str_unescape_url_args(raw, out, kNumberMax);
  return out[0] != 0;
}

}  // namespace

int url_get_query_int(const char *text, const char *key, int def) {
  char v[64];
  return number_text(text, key, v) ? str_atoi(v) : def;
}

int64_t url_get_query_int64(const char *text, const char *key, int64_t def) {
  char v[64];
  return number_text(text, key, v) ? str_atoll(v) : def;
}

uint64_t url_get_query_size(const char *text, const char *key, uint64_t def) {
  char v[64];
  return number_text(text, key, v) ? str_size_atoi(v) : def;
}

bool url_has_query(const char *text, const char *key) {
  char raw[URL_STORE_SIZE];
  return raw_value(text, key, raw, sizeof raw);
}

bool url_has_query2(const char *text, const char *key) {
  return text && strchr(text, '?') && url_has_query(text, key);
}

// Items are split at their first '='; a repeated key keeps its last value.
str_map_t *url_get_query_map(const char *text) {
  url_t url;
  char store[URL_STORE_SIZE];
  if (text == nullptr || url_parser(&url, store, text) != 0 || url.query[0] == 0) return nullptr;
  str_map_t *map = str_map_new(STR_MAP_KEY_COPY | STR_MAP_VAL_COPY);
  if (map == nullptr) return nullptr;
  str_vector_t items;
  str_vector_init(&items, STR_VEC_UNIQUE | STR_VEC_NO_EMPTY);
  if (str_split(url.query, "&", &items) < 0) {
    str_vector_exit(&items);
    str_map_free(map);
    return nullptr;
  }
  for (uint32_t i = 0; i < items.count; i++) {
    const char *item = items.data[i];
    const char *eq = strchr(item, '=');
    size_t kn = eq ? (size_t)(eq - item) : 0;
    char key[URL_PART_SIZE], raw[URL_STORE_SIZE], value[URL_PART_SIZE];
    if (eq == nullptr || kn >= sizeof key || !url_copy(raw, sizeof raw, eq + 1) ||
        strlen(raw) >= sizeof value) {
      // Only the key part is shown: the value may be a secret.
      PL_LOG(LOG_LV_ERR, "pal", "str_get_key_and_val [%.*s] failed\n", (int)(eq ? kn : strlen(item)), item);
      break;
    }
    memcpy(key, item, kn);
    key[kn] = 0;
    str_unescape_url_args(raw, value, sizeof value);
    if (str_map_set(map, key, value) != 0) break;
  }
  str_vector_exit(&items);
  return map;
}
