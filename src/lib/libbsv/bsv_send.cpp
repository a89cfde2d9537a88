// The binary log sender: opening the destination in the thread "bsvnet",
// keeping the first packet until the socket is open, sending the others at
// once, and closing without leaving the thread anything freed.
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "libbsv/bsv.h"
#include "libbsv/bsv_send.h"
#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/network/sock.h"
#include "libpal/network/url.h"
#include "libpal/os/posix/os_thread.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_tools_ascii.h"

// What the sender shares with its opening thread and its packet hook.
// Invariant: sock is non-zero only while open; closed is set once the
// sender let go, after which nothing is sent.
struct bsv_link_t {
  std::atomic<int> refs{1};
  std::mutex lock;
  char host[8192] = {};
  int port = 0;
  os_socket_t sock = 0;
  bool opening = true;
  bool closed = false;
  int pending_len = 0;
  int pending_flags = 0;
  uint8_t pending[8192];
};

namespace {

void link_unref(bsv_link_t *k) {
  if (k->refs.fetch_sub(1) != 1) return;
  if (k->sock) os_udp_close(k->sock);
  k->~bsv_link_t();
  os_free(k);
}

void *net_open_thread(void *arg) {
  auto *k = static_cast<bsv_link_t *>(arg);
  os_socket_t sock = os_udp_open(k->host, k->port);
  bool failed = sock == 0;
  {
    std::lock_guard<std::mutex> hold(k->lock);
    if (k->closed) {
      if (sock) os_udp_close(sock);
    } else {
      k->sock = sock;
      if (sock && k->pending_len > 0) os_udp_send(sock, k->pending, (size_t)k->pending_len);
    }
    k->pending_len = 0;
    k->opening = false;
  }
  // Logged without the link's lock: the log call may come back through the
  // packet hook, which takes it.
  if (failed) PL_LOG(LOG_LV_DBG, "bsv", "os_udp_open %s:%d failed\n", k->host, k->port);
  link_unref(k);
  return nullptr;
}

int packet_hook(int flags, const void *pkt, int len, void *ctx) {
  auto *k = static_cast<bsv_link_t *>(ctx);
  if (k == nullptr || pkt == nullptr || len <= 0) return 0;
  std::lock_guard<std::mutex> hold(k->lock);
  if (k->closed) return 0;
  if (k->opening && k->pending_len == 0) {
    int n = len < (int)sizeof k->pending ? len : (int)sizeof k->pending;
    memcpy(k->pending, pkt, (size_t)n);
    k->pending_len = n;
    k->pending_flags = flags;
    return 0;
  }
  if (k->sock) os_udp_send(k->sock, pkt, (size_t)len);
  return 0;
}

}  // namespace

void log_bsv_init(log_bsv_t *s) {
  memset(s, 0, sizeof *s);
  s->port = 514;
}

int log_bsv_udp_open(log_bsv_t *s, const char *text) {
  if (s == nullptr) return -1;
  log_bsv_close(s);
  s->port = 514;
  url_t url;
  static thread_local char store[URL_STORE_SIZE];
  if (text == nullptr || url_parser(&url, store, text) != 0) {
    static thread_local char shown[URL_STORE_SIZE];
    PL_LOG(LOG_LV_DBG, "bsv", "url_parser%s failed\n", text ? url_safe_fmt(text, shown) : "");
    return -1;
  }
  bool enciphered = qx_ascii::icmp(url.protocol, "udps") == 0;
  if (enciphered && url.query && *url.query) {
    char key[128];
    if (url_get_query(text, "key", "", key, sizeof key) && *key) {
      int bad = bsv_net_set_key_hex(key);
      memset(key, 0, sizeof key);
      if (bad) {
        PL_LOG(LOG_LV_ERR, "bsv", "udps key error: 32 hexadecimal digits expected\n");
        return -1;
      }
    }
  }
  if (url.port) s->port = url.port;
  str_safecopy(s->host, sizeof s->host, url.host);
  if (enciphered) bsv_net_set_crypt(1);

  void *mem = os_malloc(sizeof(bsv_link_t));
  if (mem == nullptr) return -1;
  auto *k = new (mem) bsv_link_t;
  str_safecopy(k->host, sizeof k->host, s->host);
  k->port = s->port;
  s->link = k;
  str_safecopy(s->url, sizeof s->url, text);
  bsv_set_net_proc(packet_hook, k);

  k->refs.fetch_add(1);  // the thread's reference
  os_thread_t *th = os_thread_init("bsvnet", net_open_thread, k, 0);
  if (th == nullptr) {
    std::lock_guard<std::mutex> hold(k->lock);
    k->opening = false;
    k->pending_len = 0;
    k->refs.fetch_sub(1);
  } else {
    os_thread_exit(th);  // the thread frees its handle when it ends
  }
  return 0;
}

// The hook is removed first, whether the socket ever opened or not (unless a
// later sender has put its own in place): once that returns no log call is
// inside it.
void log_bsv_close(log_bsv_t *s) {
  if (s == nullptr) return;
  bsv_link_t *k = s->link;
  if (k) bsv_unset_net_proc(k);
  s->url[0] = 0;
  s->link = nullptr;
  if (k == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(k->lock);
    k->closed = true;
    if (k->sock) os_udp_close(k->sock);
    k->sock = 0;
    k->pending_len = 0;
  }
  link_unref(k);
}

const char *log_bsv_get_url(const log_bsv_t *s) { return s ? s->url : ""; }
