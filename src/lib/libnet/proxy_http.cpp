// Connecting through a proxy: the direct connect to the proxy, the
// handshake of its protocol, and the HTTP CONNECT handshake with Basic
// authentication.
#include <cstring>
#include <string>

#include "libnet/net_proxy.h"
#include "libnet/net_sock.h"
#include "liblog/log2.h"
#include "libpal/basic/verror.h"
#include "libpal/network/addr.h"
#include "libpal/string/str_enc.h"

namespace {

// A proxy that never ends its header block is cut off here.
constexpr int kHeaderMax = 65536;

}  // namespace

// Connects to the proxy itself and then runs the handshake of px.id over that socket, so that on
// success the stream already leads to host:port. The caller owns the returned socket; 0 means
// failure, with no socket left open here.
os_socket_t proxy_tcp_connect(const char *host, int port, const sock_tcp_param_t *param, verror_t *err) {
  const conf_proxy_t &px = param->proxy;
  sock_tcp_param_t direct = *param;
  // Changed in a copy, so the caller's param keeps its proxy. Without PROXY_NONE the connection to
  // the proxy would itself ask for a proxy.
  direct.proxy.id = PROXY_NONE;
  os_socket_t s = sock_tcp_init(px.addr, px.port, &direct, err);
  if (s == 0) {
    PL_LOG(LOG_LV_DBG, "net", "connect proxy server %s:%d failed\n", px.addr, px.port);
    return 0;
  }
  PL_LOG(LOG_LV_DBG, "net", "connect proxy ip=%s port=%d ok!\n", px.addr, px.port);
  net_conn_t nc{};
  nc.type = NET_TCP_TYPE;
  nc.handle = (void *)(intptr_t)s;
  nc.read_timeout = param->connect_timeout;
  nc.abort_ctrl = param->abort;
  int r;
  switch (px.id) {
    case PROXY_HTTP: r = proxy_http_init(&nc, host, port, &px, err); break;
    case PROXY_SOCKS4: r = proxy_sock4_init(&nc, host, port, &px, err); break;
    case PROXY_SOCKS5: r = proxy_sock5_init(&nc, host, port, &px, err); break;
    default:
      VERROR_SET(err, VERR_GENERAL_FAILURE, "Unsupported proxy type=%d", px.id);
      r = -1;
  }
  // A stream whose handshake stopped halfway is of no use for another attempt, so it is closed.
  if (r == 0) return s;
  sock_close(s);
  return 0;
}

int proxy_http_init(net_conn_t *nc, const char *host, int port, const conf_proxy_t *proxy, verror_t *err) {
  const bool v6 = os_ipaddr_is_ipv6_cstr(host);
  // The colons of an IPv6 address would run into the port, hence the brackets: host 2001:db8::1
  // with port 443 becomes [2001:db8::1]:443.
  std::string target = v6 ? "[" + std::string(host) + "]" : std::string(host);
  target += ":" + std::to_string(port);
  std::string req = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  // Logged before the credentials are added, with a mask in their place.
  PL_LOG(LOG_LV_VERB, "net", "%s%s\r\n", req.c_str(), proxy->user[0] ? "Proxy-Authorization: Basic ***\r\n" : "");
  if (proxy->user[0]) {
    std::string cred = std::string(proxy->user) + ":" + proxy->pwd;
    std::string b64(PL_BASE64_ENCODE_LEN(cred.size()), '\0');
    int n = str_base64_encode(cred.data(), cred.size(), b64.data(), b64.size());
    if (n < 0) {
      VERROR_SET(err, VERR_GENERAL_FAILURE, "proxy send error");
      return -1;
    }
    b64.resize((size_t)n);
    req += "Proxy-Authorization: Basic " + b64 + "\r\n";
  }
  req += "\r\n";
  if (net_write(nc, req.data(), (int)req.size()) != (int)req.size()) {
    VERROR_SET(err, VERR_GENERAL_FAILURE, "proxy send error");
    return -1;
  }
  char buf[16] = {};
  // "HTTP/1.1 200" is exactly 12 bytes, which puts the first status digit at buf[9]. A 2 there
  // accepts the whole 2xx class, and a 4, as in 407, selects the message about the credentials.
  int r = net_read(nc, buf, 12);
  if (r != 12) {
    PL_LOG(LOG_LV_DBG, "net", "net_read ret=%d !=12 error\n", r);
    VERROR_SET(err, VERR_GENERAL_FAILURE, "proxy recv len error");
    return -1;
  }
  if (buf[9] != '2') {
    buf[11] = 0;
    PL_LOG(LOG_LV_DBG, "net", "net_read [%s] buf[9]=%c !=2 error\n", buf, buf[9]);
    VERROR_SET(err, VERR_GENERAL_FAILURE, buf[9] == '4' ? "proxy user or pwd error" : "proxy read return error");
    return -1;
  }
  PL_LOG(LOG_LV_VERB, "net", "read last...\n");
  // The rest of the status line and the headers, up to the empty line.
  uint32_t last4 = 0;
  // Read byte by byte, because whatever follows the empty line already belongs to the tunnel and
  // must stay in the socket. last4 holds the latest four bytes, so CR LF CR LF shows up as
  // 0x0d0a0d0a.
  for (int i = 0; i < kHeaderMax; i++) {
    char c;
    if (net_read(nc, &c, 1) != 1) break;
    last4 = last4 << 8 | (unsigned char)c;
    if (last4 == 0x0d0a0d0a) {
      PL_LOG(LOG_LV_DBG, "net", "proxy init ok!!\n");
      return 0;
    }
  }
  VERROR_SET(err, VERR_GENERAL_FAILURE, "proxy read return error");
  return -1;
}
