// Whole-file helpers of the configuration library: one value read from a
// file by path, and the update of a file's values from another file.
#include <cstring>

#include "libconf/conf.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_vector.h"

char *conf_file_get(const char *file, const char *path, const char *def, char *buf, size_t size) {
  if (buf == nullptr || size == 0) return nullptr;
  conf_t *c = file ? conf_load(file) : nullptr;
  const char *v = c ? conf_get_path(c, path, def) : def;
  int rc = str_safecopy(buf, size, v ? v : "");
  conf_close(c);
  return rc == 0 ? buf : nullptr;
}

int conf_file_get_int(const char *file, const char *path, int def) {
  conf_t *c = file ? conf_load(file) : nullptr;
  if (c == nullptr) return def;
  int v = conf_get_path_int(c, path, def);
  conf_close(c);
  return v;
}

int conf_file_update(const char *target, const char *source) {
  conf_t *t = target ? conf_load(target) : nullptr;
  if (t == nullptr) return -1;
  conf_t *s = source ? conf_load(source) : nullptr;
  str_vector_t *secs = s ? conf_get_secs(t) : nullptr;
  int rc = secs && secs->count > 0 ? 0 : -1;
  int copied = 0;
  for (uint32_t i = 0; rc == 0 && i < secs->count; i++) {
    const char *sec = secs->data[i];
    str_vector_t *keys = conf_get_keys(t, sec);
    for (uint32_t k = 0; keys && rc == 0 && k < keys->count; k++) {
      if (!conf_has_key(s, sec, keys->data[k])) continue;
      if (conf_set(t, sec, keys->data[k], conf_get(s, sec, keys->data[k], "")) != 0) rc = -1;
      copied++;
    }
    str_vector_free(keys);
  }
  // A target changed only in part is not saved.
  if (rc == 0 && copied > 0) rc = conf_save(t) == 0 ? 0 : -1;
  str_vector_free(secs);
  conf_close(s);
  conf_close(t);
  return rc;
}
