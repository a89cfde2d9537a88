// Rebuilding a parsed URL as text, its dump on the standard output, and the
// display forms for messages that never show a password or a cipher key.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "libpal/basic/pl_assert.h"
#include "libpal/network/url.h"
#include "libpal/network/url_int.h"
#include "libpal/string/str_kv.h"
#include "libpal/vfile/qxfile.h"

url_text_t::url_text_t(char *buf, size_t size) : buf_(buf), size_(size) {
  if (size_ > 0) buf_[0] = 0;
}

url_text_t &url_text_t::add(const char *text, size_t n) {
  if (!ok_) return *this;
  if (n + 1 > size_ - len_) {
    ok_ = false;
    return *this;
  }
  memcpy(buf_ + len_, text, n);
  len_ += n;
  buf_[len_] = 0;
  return *this;
}

url_text_t &url_text_t::add(const char *text) { return add(text, strlen(text)); }

url_text_t &url_text_t::addf(const char *fmt, ...) {
  if (!ok_) return *this;
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf_ + len_, size_ - len_, fmt, ap);
  va_end(ap);
  if (n < 0 || (size_t)n >= size_ - len_) {
    ok_ = false;
    buf_[len_] = 0;
  } else {
    len_ += (size_t)n;
  }
  return *this;
}

url_text_t &url_text_t::host(const char *host) {
  // An IPv6 literal goes back into brackets, so that its colons are not read as a port.
  if (strchr(host, ':') != nullptr) return add("[").add(host).add("]");
  return add(host);
}

bool url_copy(char *dst, size_t size, const char *src) {
  if (size == 0) return false;
  size_t n = strnlen(src, size);
  if (n == size) {
    dst[0] = 0;
    return false;
  }
  memmove(dst, src, n + 1);
  return true;
}

bool url_text_t::finish() {
  if (!ok_ && size_ > 0) buf_[0] = 0;
  return ok_;
}

char *url_to_str(const url_t *url, char *out) {
  PL_ASSERT_RET(url && out, nullptr);
  url_text_t t(out, URL_STORE_SIZE);
  const char *proto = url->protocol ? url->protocol : "";
  if (strcmp(proto, "file") == 0) {
    t.add(proto).add("://").add(url->path ? url->path : "");
  } else {
    t.add(proto).add("://");
    if (url->user && *url->user) {
      t.add(url->user);
      if (url->passwd && *url->passwd)
        t.add(":").add(url->passwd).add("@");
      else
        t.add("@");
    }
    t.host(url->host ? url->host : "");
    if (url->port != 0) t.addf(":%d", url->port);
    if (url->path) t.add(url->path);
  }
  if (url->query && *url->query) t.add("?").add(url->query);
  if (url->hash && *url->hash) t.add("#").add(url->hash);
  return t.finish() ? out : nullptr;
}

// Before the stream layer starts (or after it stops) the lines go to the C
// library's standard output.
void url_dump(const url_t *url) {
  PL_ASSERT_RET(url, );
  auto out = [](const char *name, const char *v) {
    if (qx_stdout != nullptr)
      qx_printf("%s=%s\n", name, v);
    else
      printf("%s=%s\n", name, v);
  };
  auto line = [&](const char *name, const char *v) {
    if (v && *v) out(name, v);
  };
  line("protocol", url->protocol);
  line("user", url->user);
  if (url->passwd && *url->passwd) out("passwd", "******");
  line("host", url->host);
  if (url->port) {
    char port[8];
    snprintf(port, sizeof port, "%u", url->port);
    out("port", port);
  }
  line("path", url->path);
  line("query", url->query);
  line("hash", url->hash);
  if (qx_stdout != nullptr) qx_fflush(qx_stdout);
}

namespace {

// The prefix that both display forms share: nothing for a plain path,
// "///" for a name URL, "proto://" for the others.
void add_scheme(url_text_t &t, const url_t &u) {
  if (strcmp(u.protocol, "file") == 0) return;
  if (strcmp(u.protocol, "name") == 0) {
    t.add("///");
    return;
  }
  t.add(u.protocol).add("://");
}

bool parse_for_display(const char *text, url_t *url, char *store, char *out) {
  if (text == nullptr) {
    out[0] = 0;
    return false;
  }
  if (url_parser(url, store, text) != 0) {
    url_copy(out, URL_STORE_SIZE, "url parser error");
    return false;
  }
  return true;
}

}  // namespace

bool url_is_secret_key(const char *key) {
  for (const char *k : {"alg", "key", "pwd", "passwd"})
    if (strcmp(key, k) == 0) return true;
  return false;
}

// Walks the items after the first '?' (up to a '#' of a network URL); an item
// whose trimmed key is alg or key keeps "key=" and gets the value "_".
void url_mask_query_secrets(char *url) {
  char *q = strchr(url, '?');
  if (q == nullptr) return;
  const bool net = strstr(url, "://") != nullptr || strncmp(url, "///", 3) == 0;
  const char *ends = net ? "&#" : "&";
  char *p = q + 1;
  while (*p) {
    size_t n = strcspn(p, ends);
    char *eq = static_cast<char *>(memchr(p, '=', n));
    if (eq != nullptr) {
      const char *k = p;
      const char *ke = eq;
      while (k < ke && (*k == ' ' || *k == '\t')) k++;
      while (ke > k && (ke[-1] == ' ' || ke[-1] == '\t')) ke--;
      size_t kn = (size_t)(ke - k);
      bool secret = (kn == 3 && memcmp(k, "alg", 3) == 0) || (kn == 3 && memcmp(k, "key", 3) == 0);
      size_t vn = n - (size_t)(eq + 1 - p);
      if (secret && vn > 0) {
        eq[1] = '_';
        memmove(eq + 2, eq + 1 + vn, strlen(eq + 1 + vn) + 1);
        n = (size_t)(eq + 2 - p);
      }
    }
    p += n;
    if (*p != '&') break;
    p++;
  }
}

char *url_safe_hide_fmt(const char *text, char *out) {
  PL_ASSERT_RET_TAG("pal", out != nullptr, "out!=NULL", out);
  url_t u;
  char store[URL_STORE_SIZE];
  if (!parse_for_display(text, &u, store, out)) return out;
  url_text_t t(out, URL_STORE_SIZE);
  add_scheme(t, u);
  if (*u.user) t.add(*u.passwd ? "user:pwd@" : "user@");
  if (*u.host) t.add("host");
  if (u.port) t.add(":port");
  t.add(u.path);
  if (*u.query) t.add("?").add(u.query);
  if (*u.hash) t.add("#hash");
  if (t.finish()) url_mask_query_secrets(out);
  return out;
}

char *url_safe_fmt(const char *text, char *out) {
  PL_ASSERT_RET_TAG("pal", out != nullptr, "out!=NULL", out);
  url_t u;
  char store[URL_STORE_SIZE];
  if (!parse_for_display(text, &u, store, out)) return out;
  url_text_t t(out, URL_STORE_SIZE);
  add_scheme(t, u);
  if (*u.user) t.add(u.user).add("@");
  t.host(u.host);
  if (u.port) t.addf(":%d", u.port);
  t.add(u.path);
  if (*u.query) t.add("?").add(u.query);
  if (*u.hash) t.add("#").add(u.hash);
  if (t.finish()) url_mask_query_secrets(out);
  return out;
}
