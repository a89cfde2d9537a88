// URL argument lists ("a=1&b=x%20y"): a value read percent-decoded, and a
// pair appended with its value escaped.
#include <cstring>

#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_enc.h"
#include "libpal/string/str_kv.h"

int str_url_args_get(const char *text, const char *key, char *out, size_t size) {
  if (out != nullptr && size > 0) out[0] = 0;
  char raw[STR_KV_REC_MAX];
  if (str_kv_get(text, "&", key, raw, sizeof raw) != 0) return -1;
  return str_unescape_url_args(raw, out, size) == 0 ? 0 : -1;
}

char *str_url_args_add(char *text, size_t size, const char *key, const char *value) {
  if (text == nullptr || key == nullptr || size == 0) return nullptr;
  char *esc = str_escape_url_args_alloc(value ? value : "");
  if (esc == nullptr) return nullptr;
  // One formatted append, so that a pair that does not fit leaves the text exactly as it was.
  int n = strcat_printf(text, size, "%s%s=%s", text[0] ? "&" : "", key, esc);
  os_free(esc);
  return n < 0 ? nullptr : text;
}
