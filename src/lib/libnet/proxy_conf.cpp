// Proxy selection: a proxy URL, else a named entry of the proxy file, else
// the environment's http_proxy, else none; and the protocol names.
#include <cstdio>
#include <cstring>

#include "libnet/net_proxy.h"
#include "liblog/log2.h"
#include "libpal/basic/verror.h"
#include "libpal/network/url.h"
#include "libpal/os/posix/os_env.h"

namespace {

constexpr const char *kProtoNames[] = {nullptr, "http", "socks4", "socks5"};

// Copies text into a record field; false (recorded) when it does not fit.
bool put_field(char *out, size_t size, const char *text, const char *what, verror_t *err) {
  size_t n = strlen(text);
  if (n >= size) {
    VERROR_SET(err, VERR_INVALID_PARAMETER, "proxy %s is too long", what);
    return false;
  }
  memcpy(out, text, n + 1);
  return true;
}

// The record from a parsed proxy URL.
int fill_from_url(const url_t *u, conf_proxy_t *rec, verror_t *err) {
  int id = conf_proxy_2_id(u->protocol, err);
  if (id < 0) return -1;
  rec->id = id;
  snprintf(rec->proto, sizeof rec->proto, "%s", kProtoNames[id]);
  if (u->host[0] == 0) {
    VERROR_SET(err, VERR_INVALID_PARAMETER, "proxy ip is empty");
    return VERR_INVALID_PARAMETER;
  }
  if (!put_field(rec->addr, sizeof rec->addr, u->host, "address", err)) return VERR_INVALID_PARAMETER;
  if (u->port == 0) {
    VERROR_SET(err, VERR_INVALID_PARAMETER, "proxy port is empty");
    return VERR_INVALID_PARAMETER;
  }
  rec->port = u->port;
  if (!put_field(rec->user, sizeof rec->user, u->user, "user", err) ||
      !put_field(rec->pwd, sizeof rec->pwd, u->passwd, "password", err))
    return VERR_INVALID_PARAMETER;
  return 0;
}

}  // namespace

int conf_proxy_2_id(const char *text, verror_t *err) {
  for (int id = PROXY_HTTP; id <= PROXY_SOCKS5; id++)
    if (text != nullptr && strcmp(text, kProtoNames[id]) == 0) return id;
  VERROR_SET(err, VERR_INVALID_PARAMETER, "proxy protocol [%s] Unsupported\n", text ? text : "");
  return -1;
}

// An entry of the proxy file is taken from the file's fields, not from a
// URL rebuilt from them: a password may hold any character, "@" and "/"
// included, which a URL would misread.
int conf_proxy_get(const char *proxy_url, const char *name, conf_proxy_t *rec, verror_t *err) {
  if (rec == nullptr) return VERR_INVALID_PARAMETER;
  memset(rec, 0, sizeof *rec);
  url_t u;
  char store[URL_STORE_SIZE];
  char shown[URL_STORE_SIZE];
  if (proxy_url != nullptr && proxy_url[0] != 0) {
    if (url_parser(&u, store, proxy_url) != 0) {
      VERROR_SET(err, VERR_INVALID_PARAMETER, "proxy url [%s] invalid", url_safe_fmt(proxy_url, shown));
      return VERR_INVALID_PARAMETER;
    }
    return fill_from_url(&u, rec, err);
  }
  if (name != nullptr && name[0] != 0) {
    const char *file = os_getenv("QX_PROXY_FILE");
    if (file == nullptr || file[0] == 0) {
      VERROR_SET(err, VERR_INVALID_PARAMETER, "%%QX_ENV_PROXY_FILE%% Is NULL");
      return VERR_INVALID_PARAMETER;
    }
    if (conf_proxy_load(file, name, rec, nullptr, err) != 0) return -1;
    // Shown from placeholders: the hidden form of a URL rebuilt with a real
    // password would show any part of it that the URL misreads.
    char url[URL_STORE_SIZE];
    snprintf(url, sizeof url, "%s://%s%s:%d", rec->proto, rec->user[0] && rec->pwd[0] ? "user:pwd@" : "", rec->addr,
             rec->port);
    PL_LOG(LOG_LV_DBG, "net", "use proxy=%s [%s]\n", name, url_safe_hide_fmt(url, shown));
    if (rec->addr[0] == 0) {
      VERROR_SET(err, VERR_INVALID_PARAMETER, "proxy ip is empty");
      return VERR_INVALID_PARAMETER;
    }
    if (rec->port == 0) {
      VERROR_SET(err, VERR_INVALID_PARAMETER, "proxy port is empty");
      return VERR_INVALID_PARAMETER;
    }
    return 0;
  }
  const char *env = os_getenv("http_proxy");
  if (env == nullptr || env[0] == 0) return 1;
  if (url_parser(&u, store, env) != 0) {
    VERROR_SET(err, VERR_INVALID_PARAMETER, "env url [%s] invalid", url_safe_fmt(env, shown));
    return VERR_INVALID_PARAMETER;
  }
  PL_LOG(LOG_LV_DBG, "net", "use http_proxy=%s\n", url_safe_hide_fmt(env, shown));
  return fill_from_url(&u, rec, err);
}
