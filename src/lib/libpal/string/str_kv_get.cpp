// Record lookups over key-value lists: by key (plain, line lists, unquoted,
// bracketed), the reverse lookup by value, and word lists.
#include <cstring>

#include "libpal/basic/verror.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_kv.h"
#include "libpal/string/str_tools.h"

namespace {

const idname_t kModeNames[] = {
    {STR_KV_SET_ALWAYS, "set_always"},
    {STR_KV_SET_NOT_EXIST, "set_not_exist"},
    {STR_KV_SET_EXIST, "set_exist"},
    {STR_KV_DEL_EXIST, "del_exist"},
};

// Walks the records of text (any character of seps ends one), skipping empty records. fn(record) gets each
// record in a private buffer and returns 1 to stop with success, -1 to stop as absent, 0 to go on.
// A record too long for the buffer fails the walk (str_ctok logs it).
template <class Fn>
int each_record(const char *text, const char *seps, Fn fn) {
  if (text == nullptr) return -1;
  char rec[STR_KV_REC_MAX];
  const char *p = text;
  while (*p != 0) {
    const char *end = str_ctok(p, seps, rec, sizeof rec);
    if (end == nullptr) return -1;
    if (rec[0] != 0) {
      int r = fn(rec);
      if (r != 0) return r > 0 ? 0 : -1;
    }
    p = *end ? end + 1 : end;
  }
  return -1;
}

// Strict copy of a result: a value that does not fit is a failure, with out emptied.
int put(char *out, size_t size, const char *value) {
  if (out == nullptr || size == 0) return -1;
  return str_safecopy(out, size, value) == 0 ? 0 : -1;
}

}  // namespace

const char *str_kv_mode_name(int mode) {
  return idname_get(mode, kModeNames, static_cast<int>(sizeof kModeNames / sizeof kModeNames[0]));
}

int str_kv_get_imp(const char *text, const char *seps, int kv, const char *key, char *out, size_t size) {
  if (key == nullptr) return -1;
  int rc = each_record(text, seps, [&](char *rec) {
    char *eq = strchr(rec, kv);
    if (eq == nullptr || kv == 0) return -1;  // a record without kv ends the lookup
    *eq = 0;
    if (strcmp(str_trim(rec), key) != 0) return 0;
    return put(out, size, str_trim(eq + 1)) == 0 ? 1 : -1;
  });
  return rc;
}

int str_kv_get(const char *text, const char *seps, const char *key, char *out, size_t size) {
  return str_kv_get_imp(text, seps, '=', key, out, size);
}

int str_kv_get_line(const char *text, const char *key, char *out, size_t size) {
  return str_kv_get_imp(text, "\r\n", '=', key, out, size);
}

int str_kv_get_unquote(const char *text, const char *seps, int kv, const char *key, char *out, size_t size) {
  if (str_kv_get_imp(text, seps, kv, key, out, size) != 0) return -1;
  if (str_is_enclosed(out, '\'', '\'') || str_is_enclosed(out, '"', '"') || str_is_enclosed(out, '[', ']'))
    str_strip_ends(out);
  return 0;
}

int str_kv_get_line_unquote(const char *text, const char *key, char *out, size_t size) {
  return str_kv_get_unquote(text, "\n", '=', key, out, size);
}

int str_kv_get_bracket(const char *text, const char *key, char *out, size_t size) {
  char val[STR_KV_REC_MAX];
  if (out != nullptr && size > 0) out[0] = 0;
  if (str_kv_get(text, "\n", key, val, sizeof val) != 0) return -1;
  char *open = strchr(val, '[');
  char *close = strrchr(val, ']');
  if (open == nullptr || close == nullptr || close < open) return -1;
  *close = 0;
  return put(out, size, open + 1);
}

int str_kv_find_key(const char *text, const char *seps, int kv, const char *value, char *out, size_t size) {
  if (value == nullptr || kv == 0) return -1;
  return each_record(text, seps, [&](char *rec) {
    char *eq = strchr(rec, kv);
    if (eq == nullptr) return 0;  // skipped
    *eq = 0;
    if (strcmp(str_trim(eq + 1), value) != 0) return 0;
    return put(out, size, str_trim(rec)) == 0 ? 1 : -1;
  });
}

int str_list_find(const char *text, const char *seps, const char *word) {
  if (word == nullptr) return -1;
  return each_record(text, seps, [&](char *rec) {
    const char *item = str_trim(rec);
    return (*item != 0 && strcmp(item, word) == 0) ? 1 : 0;
  });
}
