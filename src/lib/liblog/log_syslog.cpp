// The syslog destination of a logger: configuration from a URL, connection on
// the first line, one reconnection after a failed send, and closing.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "libpal/network/url.h"
#include "liblog/log2_impl.h"
#include "liblog/log_syslog.h"

namespace {

// The URL as messages may show it: no password, no key values.
const char *shown(const char *url, char *out) {
  url_safe_fmt(url, out);
  if (strcmp(out, "url parser error") == 0) log2_mask_url(url, out, URL_STORE_SIZE);
  return out;
}

// The level's word after "user.".
const char *priority_of(int level) {
  switch (level) {
    case LOG_LV_CRIT: return "user.crit";
    case LOG_LV_ERR: return "user.error";
    case LOG_LV_WARN: return "user.warn";
    case LOG_LV_NOTI: return "user.notice";
    case LOG_LV_INFO: return "user.info";
    default: return "user.debug";
  }
}

bool connect_now(log_net_t *n) {
  char port[16];
  if (n->port > 0) snprintf(port, sizeof port, "%d", n->port);
  n->fd = syslog_open(n->host, n->port > 0 ? port : nullptr, n->kinds);
  n->state = n->fd >= 0 ? LOG_NET_CONNECTED : LOG_NET_CONFIGURED;
  return n->fd >= 0;
}

void drop_socket(log_net_t *n) {
  if (n->fd >= 0) close(n->fd);
  n->fd = -1;
}

}  // namespace

void log_net_init(log_net_t *n, log2_t *log) {
  memset(n, 0, sizeof *n);
  n->fd = -1;
  n->kinds = LOG_NET_KIND_DGRAM;
  n->log = log;
}

int log_net_open(log_net_t *n, const char *url) {
  if (url == nullptr) return -1;
  char show[URL_STORE_SIZE];
  log_dbg_printf("log_net_open [%s]\n", shown(url, show));
  url_t u;
  char store[URL_STORE_SIZE];
  if (strlen(url) >= sizeof n->url || url_parser(&u, store, url) != 0) {
    log2_printf(nullptr, LOG_LV_DBG, "tag", __FILE__, __LINE__, __func__, "url_parser %s failed\n", show);
    return -1;
  }
  log_net_close(n);
  strcpy(n->url, url);
  n->kinds = strcmp(u.protocol, "tcp") == 0 ? LOG_NET_KIND_STREAM : LOG_NET_KIND_DGRAM;
  log2_copy(n->host, sizeof n->host, u.host);
  n->port = u.port;
  n->state = LOG_NET_CONFIGURED;
  return 0;
}

void log_net_close(log_net_t *n) {
  drop_socket(n);
  n->state = LOG_NET_OFF;
}

// A failed connection leaves the destination configured, so each line that
// cannot be sent costs one connection attempt.
int log_net_write(log_net_t *n, int level, const char *tag, const char *line, int len) {
  (void)len;
  if (n->state == LOG_NET_OFF || line == nullptr) return 0;
  if (n->state == LOG_NET_CONFIGURED && !connect_now(n)) return -1;
  const char *prio = priority_of(level);
  int r = syslog_write(n->log, n->fd, prio, tag, line);
  if (r >= 0) return r;
  drop_socket(n);
  if (!connect_now(n)) return -1;
  r = syslog_write(n->log, n->fd, prio, tag, line);
  if (r < 0) {
    char show[URL_STORE_SIZE];
    fprintf(stderr, "syslog_write %s err\n", shown(n->url, show));
  }
  return r;
}
