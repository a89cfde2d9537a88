// Proxies: the proxy record, the proxy file (an INI file named by
// QX_PROXY_FILE), proxy selection and the HTTP, SOCKS4 and SOCKS5 handshakes.
#pragma once
#include <cstdint>

#include "libpal/network/sock.h"

struct net_conn_t;
struct verror_t;
struct str_vector_t;
struct sock_tcp_param_t;

enum : int { PROXY_NONE = 0, PROXY_HTTP = 1, PROXY_SOCKS4 = 2, PROXY_SOCKS5 = 3 };

// id 0 means no proxy (a direct connection).
struct conf_proxy_t {
  int id;
  char proto[32];  // as written in the proxy file
  char addr[1024];
  uint16_t port;
  char user[4096];
  char pwd[4096];
};

// 1 "http", 2 "socks4", 3 "socks5"; else -1 with -2 recorded.
int conf_proxy_2_id(const char *text, verror_t *err);
// The proxy from proxy_url, else the entry name of the proxy file, else the
// environment's http_proxy: 0 (rec filled), 1 (no proxy), or negative.
int conf_proxy_get(const char *proxy_url, const char *name, conf_proxy_t *rec, verror_t *err);
// One entry of file into rec and, when url is given (8192 bytes), its URL.
// A file that group or others may read is refused. 0 or -1.
int conf_proxy_load(const char *file, const char *name, conf_proxy_t *rec, char *url, verror_t *err);
// Writes the entry (the password as hexadecimal text); a file this creates
// is readable and writable by its owner only. 0 or -1.
int conf_proxy_save(const char *file, const char *name, const conf_proxy_t *rec);
// These use the file named by QX_PROXY_FILE at the time of the call.
bool conf_proxy_exist(const char *name);
int conf_proxy_load_idx(int n, char *name, conf_proxy_t *rec);  // n from 1; name: 256 bytes
str_vector_t *conf_proxy_list();                                // section names; str_vector_free
char *conf_proxy_name(int n, char *out);                        // n from 1; out: 256 bytes, empty for none
int conf_proxy_update(const char *old_name, const char *new_name, const conf_proxy_t *rec);

// Connects to the proxy of param and asks it for host:port: the socket, or
// 0 with err filled.
os_socket_t proxy_tcp_connect(const char *host, int port, const sock_tcp_param_t *param, verror_t *err);
// The handshakes over a connected socket; 0 or -1 with err filled.
int proxy_http_init(net_conn_t *nc, const char *host, int port, const conf_proxy_t *proxy, verror_t *err);
int proxy_sock4_init(net_conn_t *nc, const char *host, int port, const conf_proxy_t *proxy, verror_t *err);
int proxy_sock5_init(net_conn_t *nc, const char *host, int port, const conf_proxy_t *proxy, verror_t *err);
