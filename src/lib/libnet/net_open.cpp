// Opening a connection from a URL: the memory pipe, the query options with
// their bounds, the proxy, the port, the TCP connect, and secure schemes
// refused while no TLS layer is attached.
#include <cstdio>
#include <cstring>

#include "libnet/net_conn.h"
#include "libnet/net_mem.h"
#include "libnet/net_sock.h"
#include "liblog/log2.h"
#include "libpal/basic/verror.h"
#include "libpal/network/url.h"
#include "libpal/string/str_kv.h"
#include "libpal/utils/speed.h"

namespace {

// Turns a URL into an open connection record. net_open only rewrites the connect time-out in the
// query and hands over to net_open2, which goes in a fixed order: syntax, memory pipe, options,
// scheme, proxy, port, TCP connect. The record must be zeroed beforehand, because a read time-out
// or abort control found in it is taken as the caller's setting. The handle is stored only on
// success.
constexpr int kNameSize = 256;

// A query text option into out; false (recorded) when it is too long to hold.
bool query_text(const char *url, const char *key, char *out, verror_t *err) {
  // An absent option leaves out empty and still succeeds; conf_proxy_get takes an empty text as
  // not given.
  out[0] = 0;
  if (!url_has_query(url, key)) return true;
  if (url_get_query_buf(url, key, "", out, kNameSize) == 0) return true;
  VERROR_SET(err, VERR_INVALID_PARAMETER, "query option %s is too long", key);
  return false;
}

// The URL as log lines show it: without its password, and with the
// password of a proxy URL in its query hidden as well.
char *shown_url(const char *url, char *out) {
  char buf[URL_STORE_SIZE];
  snprintf(buf, sizeof buf, "%s", url);
  char value[URL_STORE_SIZE], hidden[URL_STORE_SIZE];
  if (url_get_query_buf(buf, "proxy_url", "", value, sizeof value) == 0 && value[0]) {
    url_safe_hide_fmt(value, hidden);
    // When the hidden value cannot be put back, buf may still hold the proxy password, so a fixed
    // text is shown instead of the URL.
    if (url_set_query_mode(buf, "proxy_url", hidden, STR_KV_SET_ALWAYS) != 0) {
      snprintf(out, URL_STORE_SIZE, "url with a proxy");
      return out;
    }
  }
  return url_safe_fmt(buf, out);
}

// Tells whether a callee has already filled the record, so that net_open2 does not replace a more
// exact error with its general one.
bool recorded(const verror_t *err) { return err->code != 0 || err->text[0] != 0; }

}  // namespace

int net_open2(net_conn_t *nc, const char *url, verror_t *err) {
  if (err == nullptr) return -1;
  err->code = 0;
  err->text[0] = 0;
  if (nc == nullptr || url == nullptr) {
    VERROR_SET(err, VERR_INVALID_PARAMETER, "url syntax error");
    return -1;
  }
  char shown[URL_STORE_SIZE];  // the URL without its password, for log lines
  url_t u;
  char store[URL_STORE_SIZE];
  if (url_parser(&u, store, url) != 0) {
    PL_LOG(LOG_LV_ERR, "net", "url [%s] syntax error\n", shown_url(url, shown));
    VERROR_SET(err, VERR_INVALID_PARAMETER, "url syntax error");
    return -1;
  }
  // The memory pipe returns before the query is looked at, so time-out and proxy options have no
  // effect on it.
  if (strcmp(u.protocol, "net") == 0 && strcmp(u.host, "mem") == 0) {
    net_mem_pipe_t *m = net_mem_new();
    if (m == nullptr) {
      VERROR_SET(err, VERR_NO_MEMORY, "no memory");
      return -1;
    }
    nc->type = NET_MEM_TYPE;
    nc->handle = m;
    return 0;
  }
  int connect_timeout = var_int_check(url_get_query_int(url, "connect_timeout", 6), "connect_timeout", 1, 600, 6);
  int read_timeout = var_int_check(url_get_query_int(url, "read_timeout", 15), "read_timeout", 1, 600, 15);
  char proxy[kNameSize], proxy_url[kNameSize];
  if (!query_text(url, "proxy", proxy, err) || !query_text(url, "proxy_url", proxy_url, err)) return -1;
  // A read time-out already in the record wins over the URL's; 0 counts as not set. The default of
  // 15 seconds is stored as 15000.
  if (nc->read_timeout == 0) nc->read_timeout = read_timeout * 1000;
  if (!url_is_net(&u)) {
    PL_LOG(LOG_LV_ERR, "net", "unkouwn protocol [%s]\n", u.protocol);
    VERROR_SET(err, VERR_NOT_SUPPORTED, "unkouwn protocol");
    return -1;
  }
  sock_tcp_param_t param{};
  param.connect_timeout = connect_timeout * 1000;
  param.abort = nc->abort_ctrl;
  int r = conf_proxy_get(proxy_url, proxy, &param.proxy, err);
  if (r < 0) {
    PL_LOG(LOG_LV_ERR, "net", "conf_proxy_get [%s] error: %s", proxy, verror_msg(err));
    if (!recorded(err)) VERROR_SET(err, VERR_GENERAL_FAILURE, "proxy failed");
    return r;
  }
  // A result of 1 means that no source names a proxy; PROXY_NONE then makes sock_tcp_init connect
  // directly.
  if (r == 1) param.proxy.id = PROXY_NONE;
  int port = url_get_port(&u);
  if (port == 0) {
    PL_LOG(LOG_LV_ERR, "net", "needs to specify the port");
    VERROR_SET(err, VERR_INVALID_PARAMETER, "needs to specify the port");
    return -1;
  }
  nc->type = NET_TCP_TYPE;
  os_socket_t s = sock_tcp_init(u.host, port, &param, err);
  if (s == 0) {
    PL_LOG(LOG_LV_DBG, "net", "tcp_connect %s error: %s\n", shown_url(url, shown), verror_msg(err));
    return -1;
  }
  if (url_is_ssl(&u)) {
    PL_LOG(LOG_LV_ERR, "net", "ssl support is not enabled\n");
    VERROR_SET(err, VERR_NOT_SUPPORTED, "ssl support is not enabled");
    // The socket is not in nc->handle yet, so net_close could not reach it and it has to be closed
    // here.
    sock_close(s);
    return -1;
  }
  nc->handle = (void *)(intptr_t)s;
  return 0;
}

int net_open(net_conn_t *nc, const char *url, int connect_timeout_ms) {
  char buf[URL_STORE_SIZE];
  if (url == nullptr || strlen(url) >= sizeof buf) return -1;
  strcpy(buf, url);
  // The option holds whole seconds, so 1500 ms become (1500 + 999) / 1000 = 2 and 1 ms becomes 1
  // instead of 0.
  int secs = connect_timeout_ms <= 0 ? 0 : (connect_timeout_ms + 999) / 1000;
  if (url_set_query_int(buf, "connect_timeout", secs, STR_KV_SET_ALWAYS) != 0) return -1;
  verror_t err{};
  return net_open2(nc, buf, &err);
}
