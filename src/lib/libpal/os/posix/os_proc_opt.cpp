// The key=value option table: noting values, storing them into their
// targets, listing the keys.
#include "libpal/os/posix/os_proc_opt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_num.h"
#include "liblog/log2.h"

namespace {

constexpr int kTypeInt = 22;

os_opt_kv_t *find(os_opt_kv_t *table, const char *key) {
  // A null table counts as empty, and of two rows with the same key only the first is ever found.
  for (os_opt_kv_t *row = table; row && row->key; row++)
    if (strcasecmp(row->key, key) == 0) return row;
  return nullptr;
}

void store(os_opt_kv_t *row, const char *value) {
  // A row without a target is accepted and its value dropped, so os_opt_kv_set2 still returns 0
  // for it.
  if (row->target == nullptr) return;
  if (row->type == kTypeInt)
    *static_cast<int *>(row->target) = str_atoi(value);
  else
    *static_cast<char **>(row->target) = os_strdup(value);
}

}  // namespace

// Only notes the value: the target changes when os_opt_kv_apply runs, and os_opt_kv_free must come
// after that, since it drops what was noted.
int os_opt_kv_get(os_opt_kv_t *table, const char *text) {
  if (table == nullptr || text == nullptr) return -1;
  if (strcmp(text, "list") == 0) {
    printf("support the following key settings\n");
    for (os_opt_kv_t *row = table; row->key; row++) printf("%s\n", row->key);
    fflush(stdout);
    exit(0);
  }
  // The first '=' splits the text, so "a=b=c" gives key "a" and value "b=c".
  const char *eq = strchr(text, '=');
  if (eq == nullptr) {
    PL_LOG(LOG_LV_ERR, "pal", "%s syntax error Example: k=v\n", text);
    return -1;
  }
  char key[256], value[256];
  size_t kn = (size_t)(eq - text);
  if (kn >= sizeof key || str_safecopy(value, sizeof value, eq + 1) != 0) return -1;
  memcpy(key, text, kn);
  key[kn] = 0;
  os_opt_kv_t *row = find(table, key);
  if (row == nullptr) {
    PL_LOG(LOG_LV_ERR, "pal", "unsupported key [%s]\n", key);
    return -1;
  }
  // The copy is made before the old value is freed, so a failed allocation leaves the earlier one
  // in place.
  char *copy = os_strdup(value);
  if (copy == nullptr) return -1;
  os_free(row->pending);
  row->pending = copy;
  return 0;
}

int os_opt_kv_set2(os_opt_kv_t *table, const char *key, const char *value) {
  os_opt_kv_t *row = key ? find(table, key) : nullptr;
  if (row == nullptr) {
    PL_LOG(LOG_LV_DBG, "pal", "unsupported key=[%s] val=[%s]\n", key ? key : "", value ? value : "");
    return -1;
  }
  store(row, value ? value : "");
  return 0;
}

void os_opt_kv_apply(os_opt_kv_t *table) {
  for (os_opt_kv_t *row = table; row && row->key; row++)
    if (row->pending) store(row, row->pending);
}

void os_opt_kv_free(os_opt_kv_t *table) {
  for (os_opt_kv_t *row = table; row && row->key; row++) {
    // Texts already stored in targets are separate copies and stay valid.
    os_free(row->pending);
    row->pending = nullptr;
  }
}
