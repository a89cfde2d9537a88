// Editing a URL's query in place: set, add or delete a pair by mode, typed and
// Base64 values, ready "key=value" pairs and texts, and appending to the path.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/network/url.h"
#include "libpal/network/url_int.h"
#include "libpal/string/str_enc.h"
#include "libpal/string/str_kv.h"
#include "libpal/string/str_vector.h"

namespace {

// Keys go into the URL unescaped, so characters that would change how the text is taken apart are
// refused. A key "a=b" with value "1" would otherwise read back as key "a" with value "b=1".
constexpr char kRefusedKeyChars[] = ";/\\\"'?:@# &=";
// Applies only to values added without escaping: a '&' inside one would split it into two items at
// the next edit.
constexpr char kRefusedRawValChars[] = "&";

// Logs a refused edit. The URL is shown in its display form and the value of
// a secret key as "***", so the message never carries a password or key.
int refuse(const char *url, const char *key, const char *value, int escape, int mode, const char *reason) {
  // Covers a refusal raised on the same thread while url_safe_fmt is still running: it finds depth
  // at 1 and takes the fixed text "(url)" instead of formatting again. The count drops back before
  // the message is logged.
  static thread_local int depth = 0;
  char shown[URL_STORE_SIZE];
  if (depth++ == 0)
    url_safe_fmt(url, shown);
  else
    url_copy(shown, sizeof shown, "(url)");
  depth--;
  const char *v = value ? value : "(null)";
  if (key && url_is_secret_key(key) && value) v = "***";
  PL_LOG(LOG_LV_ERR, "pal", "url=[%s] key=[%s] val=[%s] escape=[%d] mode=[%s] error: %s\n", shown,
         key ? key : "(null)", v, escape, str_kv_mode_name(mode), reason);
  return -1;
}

// Where the fragment of a network URL starts (its '#'), or the end of the
// text. A plain path has no fragment: '#' is part of its name or query.
size_t hash_pos(const char *url) {
  const char *s = strstr(url, "://");
  if (s)
    s += 3;
  else if (strncmp(url, "///", 3) == 0)
    s = url + 3;
  else
    return strlen(url);
  const char *h = strchr(s, '#');
  return h ? (size_t)(h - url) : strlen(url);
}

// Reading item[kn] stays in bounds because equal first kn characters prove that the item is at
// least that long. The '=' test keeps key "a" from matching "ab=1"; an item without '=' never
// matches. Case counts.
bool item_matches(const char *item, const char *key, size_t kn) {
  return strncmp(item, key, kn) == 0 && item[kn] == '=';
}

// Rebuilds base?items with the pair set by mode into out; false when it does not fit.
bool rebuild(const char *base, size_t base_n, const char *query, const char *hash, const char *key,
             const char *value, int mode, char *out, bool *alloc_failed) {
  str_vector_t items;
  str_vector_init(&items, STR_VEC_UNIQUE | STR_VEC_NO_EMPTY);
  // The vector is released on this path as well as at the end. alloc_failed lets the caller tell a
  // failed split from a result that is too long, since both return false.
  if (str_split(query, "&", &items) < 0) {
    str_vector_exit(&items);
    *alloc_failed = true;
    return false;
  }
  url_text_t t(out, URL_STORE_SIZE);
  t.add(base, base_n);
  size_t kn = strlen(key);
  bool matched = false;
  int written = 0;
  for (uint32_t i = 0; i < items.count; i++) {
    const char *item = items.data[i];
    // The separator depends on what has been written, not on the index. Deleting a from "?a=1&b=2"
    // leaves written at 0 when b comes, so the result is "?b=2"; deleting the last remaining pair
    // leaves no '?' at all.
    const char *sep = written ? "&" : "?";
    if (!item_matches(item, key, kn)) {
      t.add(sep).add(item);
      written++;
      continue;
    }
    matched = true;
    // A matching item is replaced at its own position, so the order of the query is kept. Under
    // STR_KV_SET_NOT_EXIST it stays as it was, and under STR_KV_DEL_EXIST no branch writes it,
    // which is the deletion.
    if (mode == STR_KV_SET_ALWAYS || mode == STR_KV_SET_EXIST) {
      t.add(sep).add(key).add("=").add(value);
      written++;
    } else if (mode == STR_KV_SET_NOT_EXIST) {
      t.add(sep).add(item);
      written++;
    }
  }
  if (!matched && (mode == STR_KV_SET_ALWAYS || mode == STR_KV_SET_NOT_EXIST))
    t.add(written ? "&" : "?").add(key).add("=").add(value);
  t.add(hash);
  str_vector_exit(&items);
  return t.finish();
}

}  // namespace

// The set, add and delete calls that take a key or a pair end here. The new text is built in work
// and copied over url only once it is complete, so a refused edit leaves url unchanged. url must
// be a buffer of URL_STORE_SIZE bytes, because the text may grow up to that size.
int url_set_query(char *url, const char *key, const char *value, int escape, int mode) {
  PL_ASSERT_RET(url, -1);
  // A null value is refused for a deletion too, which is why url_del_query passes "".
  if (key == nullptr || value == nullptr) return refuse(url, key, value, escape, mode, "key or val cannot be null");
  if (*key == 0) return refuse(url, key, value, escape, mode, "key cannot be empty");
  if (strpbrk(key, kRefusedKeyChars)) {
    char reason[64];
    snprintf(reason, sizeof reason, "key cannot contain [%s]", kRefusedKeyChars);
    return refuse(url, key, value, escape, mode, reason);
  }
  // The range test relies on STR_KV_SET_ALWAYS being the lowest mode and STR_KV_DEL_EXIST the
  // highest. A mode added between them would pass here and also needs its case in rebuild.
  if (mode < STR_KV_SET_ALWAYS || mode > STR_KV_DEL_EXIST)
    return refuse(url, key, value, escape, mode, "invalid mode");
  if (!escape && strpbrk(value, kRefusedRawValChars)) {
    char reason[64];
    snprintf(reason, sizeof reason, "escape_val cannot contain [%s]", kRefusedRawValChars);
    return refuse(url, key, value, escape, mode, reason);
  }
  char escaped[URL_STORE_SIZE];
  const char *val = value;
  if (escape) {
    // The first call has no output buffer and only measures, so the second one writes into escaped
    // after the size is known to fit.
    size_t need = str_escape_uri_type(nullptr, value, strlen(value), STR_ESCAPE_ARGS);
    if (need > sizeof escaped) return refuse(url, key, value, escape, mode, "val too long");
    str_escape_uri_type(escaped, value, strlen(value), STR_ESCAPE_ARGS);
    val = escaped;
  }
  // Tested after escaping, on the text that would really be written. Deletion is exempt because it
  // never writes the value.
  if (*val == 0 && mode != STR_KV_DEL_EXIST) return refuse(url, key, value, escape, mode, "val cannot be empty");

  // The fragment is set aside, so that a new pair lands in the query.
  size_t hp = hash_pos(url);
  char hash[URL_STORE_SIZE];
  // Neither copy checks a size: the text in url has to be shorter than URL_STORE_SIZE, NUL not
  // counted.
  memcpy(hash, url + hp, strlen(url + hp) + 1);
  char head[URL_STORE_SIZE];
  memcpy(head, url, hp);
  head[hp] = 0;

  char work[URL_STORE_SIZE];
  char *q = strchr(head, '?');
  if (q != nullptr && q[1] != 0) {
    bool alloc_failed = false;
    if (!rebuild(head, (size_t)(q - head), q + 1, hash, key, val, mode, work, &alloc_failed))
      return refuse(url, key, value, escape, mode,
                    alloc_failed ? "memory allocation failed" : "url too long");
  } else {
    if (q != nullptr) *q = 0;  // a '?' with nothing after it goes
    // Without items there is nothing to replace or delete, and that counts as success.
    if (mode == STR_KV_SET_EXIST || mode == STR_KV_DEL_EXIST) return 0;
    url_text_t t(work, sizeof work);
    t.add(head).add("?").add(key).add("=").add(val).add(hash);
    if (!t.finish()) return refuse(url, key, value, escape, mode, "url too long");
  }
  memcpy(url, work, strlen(work) + 1);
  return 0;
}

int url_set_query_mode(char *url, const char *key, const char *value, int mode) {
  return url_set_query(url, key, value, 1, mode);
}

int url_add_query(char *url, const char *key, const char *value) {
  return url_set_query(url, key, value, 1, STR_KV_SET_ALWAYS);
}

int url_add_query2(char *url, const char *key, const char *value) { return url_add_query(url, key, value); }

int url_add_query_raw(char *url, const char *key, const char *value) {
  return url_set_query(url, key, value, 0, STR_KV_SET_ALWAYS);
}

int url_set_query_int(char *url, const char *key, int value, int mode) {
  // Room enough for the longest 64-bit value, 20 characters with its sign, plus the NUL.
  char v[32];
  snprintf(v, sizeof v, "%d", value);
  return url_set_query(url, key, v, 1, mode);
}

int url_set_query_int64(char *url, const char *key, int64_t value, int mode) {
  char v[32];
  snprintf(v, sizeof v, "%lli", (long long)value);
  return url_set_query(url, key, v, 1, mode);
}

int url_add_query_int(char *url, const char *key, int value) {
  return url_set_query_int(url, key, value, STR_KV_SET_ALWAYS);
}

int url_add_query_int64(char *url, const char *key, int64_t value) {
  return url_set_query_int64(url, key, value, STR_KV_SET_ALWAYS);
}

namespace {

int add_base64(char *url, const char *key, const char *text, int url_safe) {
  PL_ASSERT_RET(url && text, -1);
  char enc[URL_STORE_SIZE];
  size_t n = strlen(text);
  // The size is checked before encoding, and the message gets "(base64)" in place of the value, so
  // the caller's text is not logged.
  if (PL_BASE64_ENCODE_LEN(n) > sizeof enc) return refuse(url, key, "(base64)", 1, STR_KV_SET_ALWAYS, "val too long");
  str_base64_encode_imp(text, n, enc, sizeof enc, url_safe);
  // Escaping stays on because standard Base64 uses '+', '/' and '=', which have meanings of their
  // own in a query.
  return url_set_query(url, key, enc, 1, STR_KV_SET_ALWAYS);
}

// Splits "key=value" at its first '=', both sides trimmed of blanks and tabs.
bool split_pair(const char *pair, char *key, size_t ksize, char *value, size_t vsize) {
  // Only the first '=' separates, so " a = b=c " gives key "a" and value "b=c". An empty key
  // passes here and is refused later by url_set_query.
  const char *eq = strchr(pair, '=');
  if (eq == nullptr) return false;
  auto trim_copy = [](const char *b, const char *e, char *out, size_t size) {
    while (b < e && (*b == ' ' || *b == '\t')) b++;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t')) e--;
    size_t n = (size_t)(e - b);
    // A part of exactly size characters fails too, since the NUL needs the last byte.
    if (n >= size) return false;
    memcpy(out, b, n);
    out[n] = 0;
    return true;
  };
  return trim_copy(pair, eq, key, ksize) && trim_copy(eq + 1, eq + strlen(eq), value, vsize);
}

int add_kv(char *url, const char *pair, int escape) {
  PL_ASSERT_RET(url, -1);
  char key[URL_PART_SIZE], value[URL_STORE_SIZE];
  // The message names "(pair)" rather than quoting the text: without a split it is unknown whether
  // the key is a secret one.
  if (pair == nullptr || !split_pair(pair, key, sizeof key, value, sizeof value))
    return refuse(url, "(pair)", nullptr, escape, STR_KV_SET_ALWAYS, "pair is not key=value");
  return url_set_query(url, key, value, escape, STR_KV_SET_ALWAYS);
}

}  // namespace

int url_add_query_base64(char *url, const char *key, const char *text) { return add_base64(url, key, text, 0); }
int url_add_query_base64url(char *url, const char *key, const char *text) { return add_base64(url, key, text, 1); }
int url_add_query_kv(char *url, const char *pair) { return add_kv(url, pair, 1); }
int url_add_query_kv_raw(char *url, const char *pair) { return add_kv(url, pair, 0); }

int url_del_query(char *url, const char *key) { return url_set_query(url, key, "", 1, STR_KV_DEL_EXIST); }

int url_add_query_str(char *url, const char *text) {
  PL_ASSERT_RET(url && text, -1);
  char work[URL_STORE_SIZE];
  url_text_t t(work, sizeof work);
  t.add(url).add(strchr(url, '?') ? "&" : "?").add(text);
  if (!t.finish()) return -1;
  memcpy(url, work, strlen(work) + 1);
  return 0;
}

int url_add_path(char *url, const char *path) {
  PL_ASSERT_RET(url && path, -1);
  char work[URL_STORE_SIZE];
  url_text_t t(work, sizeof work);
  const char *q = strchr(url, '?');
  // The query is moved behind the new path: "/a?x=1" with "b" becomes "/a/b?x=1". The slash is
  // added only when path does not bring one of either kind.
  if (q != nullptr) {
    t.add(url, (size_t)(q - url));
    if (path[0] != '/' && path[0] != '\\') t.add("/");
    t.add(path).add(q);
  } else {
    t.add(url).add(path);
  }
  if (!t.finish()) return -1;
  memcpy(url, work, strlen(work) + 1);
  return 0;
}
