// Stream names: the path part of a name (which ends at "?" or "#"), its query
// values, the masked form for log lines and the volume-path test.
#include <cctype>
#include <cstring>
#include <string>

#include "libpal/string/str_hex.h"
#include "libpal/vfile/qxfile_int.h"

static bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where the path begins: after "///" or "scheme://" and the authority, which
// ends at the first "/", "\", "?" or "#"; a plain name begins at once.
static const char *path_start(const char *s, bool *net) {
  const char *rest = nullptr;
  if (strncmp(s, "///", 3) == 0)
    rest = s + 3;
  else if (const char *q = strstr(s, "://"))
    rest = q + 3;
  *net = rest != nullptr;
  return rest ? rest + strcspn(rest, "/\\?#") : s;
}

int qxfile_name_path(const char *name, char *out, size_t size) {
  if (name == nullptr || out == nullptr || size < 2) return -1;
  out[0] = 0;
  const char *s = name;
  while (is_blank(*s)) s++;
  bool net;
  const char *p = path_start(s, &net);
  if (net)
    while (is_blank(*p)) p++;
  size_t n = strcspn(p, "?#");
  if (n == 0 && net) {  // a network name without path means its root
    memcpy(out, "/", 2);
    return 0;
  }
  if (n == 0 || n >= size) return -1;
  for (size_t i = 0; i < n; i++) out[i] = p[i] == '\\' ? '/' : p[i];
  out[n] = 0;
  return 0;
}

static int hex_value(char c) { return str_hex_val(c); }

// Calls fn(key, key_len, value, value_len) for each pair of the query (the
// text after the first "?", up to "#"), keys and values trimmed, until fn
// returns false or a non-empty pair has no "=".
template <class F>
static void each_pair(const char *name, F fn) {
  const char *q = strchr(name, '?');
  if (q == nullptr) return;
  q++;
  const char *end = q + strcspn(q, "#");
  while (q < end) {
    const char *amp = static_cast<const char *>(memchr(q, '&', (size_t)(end - q)));
    const char *pe = amp ? amp : end;
    const char *a = q, *b = pe;
    while (a < b && is_blank(*a)) a++;
    while (b > a && is_blank(b[-1])) b--;
    if (a < b) {
      const char *eq = static_cast<const char *>(memchr(a, '=', (size_t)(b - a)));
      if (eq == nullptr) return;
      const char *ke = eq, *vs = eq + 1;
      while (ke > a && is_blank(ke[-1])) ke--;
      while (vs < b && is_blank(*vs)) vs++;
      if (!fn(a, (size_t)(ke - a), vs, (size_t)(b - vs))) return;
    }
    q = pe + 1;
  }
}

bool qxfile_name_query(const char *name, const char *key, char *out, size_t size) {
  if (name == nullptr || key == nullptr || out == nullptr || size == 0) return false;
  bool found = false;
  size_t klen = strlen(key);
  each_pair(name, [&](const char *k, size_t kn, const char *v, size_t vn) {
    if (kn != klen || memcmp(k, key, kn) != 0) return true;
    size_t o = 0;
    for (size_t i = 0; i < vn && o + 1 < size; i++) {
      int hi, lo;
      if (v[i] == '%' && i + 2 < vn && (hi = hex_value(v[i + 1])) >= 0 && (lo = hex_value(v[i + 2])) >= 0) {
        out[o++] = (char)(hi * 16 + lo);
        i += 2;
      } else {
        out[o++] = v[i];
      }
    }
    out[o] = 0;
    found = true;
    return false;
  });
  return found;
}

void qxfile_name_safe(const char *name, char *out, size_t size) {
  if (out == nullptr || size == 0) return;
  std::string s = name ? name : "";
  // A password in the authority ("user:pass@host") is left out.
  size_t scheme = s.find("://");
  if (scheme != std::string::npos) {
    size_t a = scheme + 3, e = s.find_first_of("/\\?#", a);
    size_t at = s.rfind('@', e == std::string::npos ? s.size() : e);
    if (at != std::string::npos && at >= a) {
      size_t colon = s.find(':', a);
      if (colon != std::string::npos && colon < at) s.erase(colon, at - colon);
    }
  }
  // The values of the query keys "key" and "alg" become "_".
  size_t q = s.find('?');
  if (q != std::string::npos) {
    std::string head = s.substr(0, q + 1), rest = s.substr(q + 1), outq;
    size_t pos = 0;
    while (pos <= rest.size()) {
      size_t amp = rest.find('&', pos);
      std::string item = rest.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
      size_t eq = item.find('=');
      if (eq != std::string::npos) {
        std::string k = item.substr(0, eq);
        while (!k.empty() && is_blank(k.back())) k.pop_back();
        while (!k.empty() && is_blank(k.front())) k.erase(0, 1);
        if (k == "key" || k == "alg") item = item.substr(0, eq + 1) + "_";
      }
      outq += item;
      if (amp == std::string::npos) break;
      outq += '&';
      pos = amp + 1;
    }
    s = head + outq;
  }
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  memcpy(out, s.data(), n);
  out[n] = 0;
}

bool qxfile_is_vol_path(const char *name) {
  return name && isdigit((unsigned char)name[0]) && name[1] == ':' && (name[2] == '/' || name[2] == '\\');
}
