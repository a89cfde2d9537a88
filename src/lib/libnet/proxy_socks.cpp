// The SOCKS handshakes: SOCKS4 (and 4a for a host that resolves to
// 255.255.255.255) and SOCKS5 with no authentication or a user name and
// password, whose one-byte length fields refuse texts above 255 bytes.
#include <cstring>
#include <string>

#include "libnet/net_proxy.h"
#include "libnet/net_sock.h"
#include "liblog/log2.h"
#include "libpal/basic/verror.h"
#include "libpal/network/addr.h"
#include "libpal/network/resolve.h"

namespace {

// Negotiates a tunnel to host:port over an already connected proxy socket, in one of two protocol
// versions. Each handshake builds its binary messages in a std::string, sends them whole through
// send_all and reads replies of exactly the expected length. Both return 0 with the stream placed
// at the first byte of tunnel data, or -1 with err filled in. Neither closes the connection; that
// is left to the caller.
constexpr size_t kSocks5FieldMax = 255;

// A partial write counts as failure, since the proxy would wait for the rest of the message.
bool send_all(net_conn_t *nc, const std::string &b) { return net_write(nc, b.data(), (int)b.size()) == (int)b.size(); }

// Network byte order, high byte first: port 443 is 0x01bb and goes out as 01 bb.
void put_port(std::string &b, int port) {
  b += (char)((port >> 8) & 0xff);
  b += (char)(port & 0xff);
}

// A null result tells the caller to report the bare number, as for code 9.
const char *socks5_reply_text(int code) {
  switch (code) {
    case 1: return "General SOCKS server failure!";
    case 2: return "Connection not allowed by ruleset!";
    case 3: return "Network unreachable!";
    case 4: return "Host unreachable!";
    case 5: return "Connection refused!";
    case 6: return "TTL (packet time to live) expired!";
    case 7: return "SOCKS Command not supported!";
    case 8: return "Address type not supported!";
    default: return nullptr;
  }
}

// Refuses a field that its one length byte cannot carry, before anything is sent.
bool socks5_field_ok(const char *text, const char *what, verror_t *err) {
  if (strlen(text) <= kSocks5FieldMax) return true;
  VERROR_SET(err, VERR_INVALID_PARAMETER, "SOCKS5 %s is longer than 255 bytes", what);
  return false;
}

}  // namespace

// SOCKS4 carries a four-byte address, so the host is resolved here and anything that turns out to
// be IPv6 is refused before sending.
int proxy_sock4_init(net_conn_t *nc, const char *host, int port, const conf_proxy_t *proxy, verror_t *err) {
  if (os_ipaddr_is_ipv6_cstr(host)) {
    VERROR_SET(err, VERR_GENERAL_FAILURE, "SOCK4 does not support IPv6");
    return -1;
  }
  os_ipaddr_t a{};
  os_ipaddr_family_set(&a, OS_IPADDR_FAMILY_IPV4);
  if (!os_addrinfo_addr(host, &a)) {
    VERROR_SET(err, VERR_INVALID_PARAMETER, "addrinfo_addr %s error", host);
    return -1;
  }
  if (os_ipaddr_family(&a) == OS_IPADDR_FAMILY_IPV6) {
    VERROR_SET(err, VERR_GENERAL_FAILURE, "SOCK4 does not support IPv6");
    return -1;
  }
  uint8_t ip[4];
  memcpy(ip, a.addr.ipv4.bytes, 4);
  const bool socks4a = ip[0] == 255 && ip[1] == 255 && ip[2] == 255 && ip[3] == 255;
  std::string b;
  b += (char)4;
  b += (char)1;
  put_port(b, port);
  if (socks4a) {
    PL_LOG(LOG_LV_DBG, "net", "use socks4a\n");
    b.append("\0\0\0\1", 4);
  } else {
    PL_LOG(LOG_LV_VERB, "net", "hostaddr=%x\n", (unsigned)ip[0] << 24 | ip[1] << 16 | ip[2] << 8 | ip[3]);
    b.append(reinterpret_cast<const char *>(ip), 4);
  }
  // The user name ends with a zero byte even when it is empty; the proxy finds the end of the
  // field by it.
  b += proxy->user;
  b += '\0';
  if (socks4a) {
    b += host;
    b += '\0';
  }
  if (!send_all(nc, b)) {
    VERROR_SET(err, VERR_GENERAL_FAILURE, "proxy send error");
    return -1;
  }
  // The reply has a fixed size of 8 bytes, and 90 in the second means granted. Reading all 8 keeps
  // the unused port and address out of the tunnel data.
  unsigned char r[8];
  int n = net_read(nc, r, 8);
  if (n == 8 && r[0] == 0 && r[1] == 90) return 0;
  PL_LOG(LOG_LV_DBG, "net", "ret=%d error\n", n);
  VERROR_SET(err, VERR_GENERAL_FAILURE, "proxy read return error");
  return -1;
}

// Runs greeting, optional login, and connect request in turn, each only after the proxy has
// accepted the one before.
int proxy_sock5_init(net_conn_t *nc, const char *host, int port, const conf_proxy_t *proxy, verror_t *err) {
  const bool with_user = proxy->user[0] != 0;
  const bool v4 = os_ipaddr_is_ipv4_cstr(host), v6 = os_ipaddr_is_ipv6_cstr(host);
  // A literal address is sent in binary form, so only a host name has to fit a length byte.
  if ((with_user && (!socks5_field_ok(proxy->user, "user name", err) || !socks5_field_ok(proxy->pwd, "password", err))) ||
      (!v4 && !v6 && !socks5_field_ok(host, "host name", err)))
    return -1;
  // Offers methods 0 (none) and 2 (user name and password), or just 0 without a user. The lengths
  // are given because the literals contain zero bytes.
  std::string greet = with_user ? std::string("\5\2\0\2", 4) : std::string("\5\1\0", 3);
  if (!send_all(nc, greet)) {
    VERROR_SET(err, VERR_GENERAL_FAILURE, "proxy send error");
    return -1;
  }
  unsigned char r[32] = {};
  int n = net_read(nc, r, 2);
  // A method that was not offered counts as refused.
  if (n != 2 || r[0] != 5 || r[1] == 0xff || (r[1] != 0 && !(with_user && r[1] == 2))) {
    PL_LOG(LOG_LV_DBG, "net", "nrbytes=%d buf[0]=0x%x buf[1]=0x%x error\n", n, r[0], r[1]);
    VERROR_SET(err, VERR_INVALID_PARAMETER, "Proxy read return error");
    return -1;
  }
  // The proxy may choose method 0 although a user is set, and then no login is sent. Otherwise
  // user "bob" with password "pw" goes out as 01 03 bob 02 pw.
  if (r[1] == 2) {
    std::string auth;
    auth += (char)1;
    auth += (char)strlen(proxy->user);
    auth += proxy->user;
    auth += (char)strlen(proxy->pwd);
    auth += proxy->pwd;
    if (!send_all(nc, auth) || net_read(nc, r, 2) != 2 || r[1] != 0) {
      VERROR_SET(err, VERR_INVALID_PARAMETER, "Proxy password or user name error");
      return -1;
    }
  }
  std::string req("\5\1\0", 3);
  os_ipaddr_t a{};
  if (v4 && os_ipaddr_set(&a, host, 0, OS_IPADDR_FAMILY_IPV4)) {
    req += (char)1;
    req.append(reinterpret_cast<const char *>(a.addr.ipv4.bytes), 4);
  } else if (v6 && os_ipaddr_set(&a, host, 0, OS_IPADDR_FAMILY_IPV6)) {
    req += (char)4;
    req.append(reinterpret_cast<const char *>(a.addr.ipv6.bytes), 16);
  } else {
    // The name is passed on unresolved, so the proxy does the lookup.
    req += (char)3;
    req += (char)strlen(host);
    req += host;
  }
  put_port(req, port);
  if (!send_all(nc, req)) {
    VERROR_SET(err, VERR_GENERAL_FAILURE, "proxy send error");
    return -1;
  }
  n = net_read(nc, r, 4);
  if (n != 4 || r[0] != 5) {
    VERROR_SET(err, VERR_GENERAL_FAILURE, "Proxy read return error");
    return -1;
  }
  if (r[1] != 0) {
    const char *text = socks5_reply_text(r[1]);
    if (text)
      VERROR_SET(err, VERR_GENERAL_FAILURE, "%s", text);
    else
      VERROR_SET(err, VERR_GENERAL_FAILURE, "proxy unkown error: %d", r[1]);
    return -1;
  }
  // Bytes left in the reply: the bound address plus two for the port, so 4+2, 16+2, or the name
  // length plus 2. The longest is 255+2=257, which fits tail. An unknown type gives -1 and fails
  // without reading.
  int rest;
  switch (r[3]) {
    case 1: rest = 6; break;
    case 4: rest = 18; break;
    case 3: {
      unsigned char len;
      if (net_read(nc, &len, 1) != 1) {
        rest = -1;
        break;
      }
      rest = len + 2;
      break;
    }
    default: rest = -1;
  }
  unsigned char tail[300];
  if (rest >= 0 && net_read(nc, tail, rest) == rest) return 0;
  VERROR_SET(err, VERR_GENERAL_FAILURE, "Proxy read return error");
  return -1;
}
