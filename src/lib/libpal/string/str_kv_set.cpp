// Editing a key-value list in its own buffer: set, add or delete one key by
// mode. The new text is built aside and replaces the old one only whole.
#include <cstring>
#include <string_view>

#include "liblog/log2.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_kv.h"

namespace {

// Bounded writer over a work buffer: the first piece that does not fit marks it failed.
struct Out {
  char *buf;
  size_t size;
  size_t len = 0;
  bool over = false;
  void add(std::string_view s) {
    if (over || s.empty()) return;
    if (s.size() >= size - len) {
      over = true;
      return;
    }
    memcpy(buf + len, s.data(), s.size());
    len += s.size();
  }
};

bool valid_mode(int mode) { return mode >= STR_KV_SET_ALWAYS && mode <= STR_KV_DEL_EXIST; }

}  // namespace

int str_kv_set(char *text, size_t size, const char *seps, int mode, const char *key, const char *value) {
  PL_ASSERT_RET(text != nullptr && key != nullptr && seps != nullptr, -1);
  if (!valid_mode(mode)) {
    PL_LOG(LOG_LV_ERR, "pal", "key=[%s] mode=%s refused\n", key, str_kv_mode_name(mode));
    return -1;
  }
  if (size == 0) return -1;
  if (value == nullptr) value = "";
  char *work = static_cast<char *>(os_malloc(size));
  if (work == nullptr) return -1;

  const std::string_view sep(seps), k(key), v(value);
  Out out{work, size};
  bool matched = false, first = true;
  // Records are joined by the separator text; writing it before every record but the first gives the
  // rebuilt text without the trailing separator, and judges only the final length.
  auto record = [&](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    if (!first) out.add(sep);
    first = false;
    out.add(a), out.add(b), out.add(c);
  };
  for (const char *p = text; *p != 0;) {
    size_t n = strcspn(p, seps);
    std::string_view item(p, n);
    p += n;
    if (*p != 0) p++;
    if (item.empty()) continue;
    if (item.size() > k.size() && item.substr(0, k.size()) == k && item[k.size()] == '=') {
      matched = true;
      if (mode == STR_KV_DEL_EXIST) continue;
      if (mode == STR_KV_SET_NOT_EXIST)
        record(item);
      else
        record(k, "=", v);
    } else {
      record(item);
    }
  }
  if (!matched && (mode == STR_KV_SET_ALWAYS || mode == STR_KV_SET_NOT_EXIST)) record(k, "=", v);
  if (out.over) {
    // The value is not logged: lists carry passwords and cipher keys.
    PL_LOG(LOG_LV_ERR, "pal", "key=[%s] mode=%s buf_size=%u: text does not fit, left unchanged\n", key,
           str_kv_mode_name(mode), static_cast<unsigned>(size));
    os_free(work);
    return -1;
  }
  memcpy(text, work, out.len);
  text[out.len] = 0;
  os_free(work);
  return 0;
}
