// Proxies: selection, the proxy file and its modes, and the handshakes
// against real proxies started on 127.0.0.1 (HTTP CONNECT with and without
// Basic authentication, SOCKS5 with a user and password, SOCKS4) and small
// peers for what those proxies never do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/log_hook.h"
#include "libnet/net_conn.h"
#include "libnet/net_proxy.h"
#include "libnet/net_sock.h"
#include "libpal/basic/verror.h"
#include "libpal/string/str_vector.h"
#include "peers.h"

namespace {

constexpr char kPwd[] = "s3cret@/:x";  // characters a URL would misread

// The environment of one test, restored at its end.
struct Env {
  std::vector<std::pair<std::string, std::string>> saved;
  void Set(const char *name, const char *value) {
    const char *old = getenv(name);
    saved.push_back({name, old ? old : std::string("\x01")});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Env() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second == "\x01")
        unsetenv(it->first.c_str());
      else
        setenv(it->first.c_str(), it->second.c_str(), 1);
    }
  }
};

std::string Target(int port, const std::string &query) {
  return "tcp://127.0.0.1:" + std::to_string(port) + "/?" + query;
}

// Opens url and checks that bytes travel to the echo peer and back.
void ExpectEcho(const std::string &url) {
  net_conn_t nc{};
  verror_t err{};
  ASSERT_EQ(net_open2(&nc, url.c_str(), &err), 0) << url << ": " << verror_msg(&err);
  EXPECT_EQ(net_write(&nc, "ping\n", 5), 5);
  char line[16];
  EXPECT_EQ(net_gets(&nc, line, sizeof line), 4);
  EXPECT_STREQ(line, "ping");
  net_close(&nc);
}

// The error of opening url.
std::string OpenError(const std::string &url, int *code = nullptr) {
  net_conn_t nc{};
  verror_t err{};
  if (net_open2(&nc, url.c_str(), &err) == 0) {
    net_close(&nc);
    return "(opened)";
  }
  if (code) *code = err.code;
  return verror_msg(&err);
}

conf_proxy_t Record(int id, const char *addr, int port, const char *user, const char *pwd) {
  conf_proxy_t r{};
  r.id = id;
  snprintf(r.addr, sizeof r.addr, "%s", addr);
  r.port = (uint16_t)port;
  snprintf(r.user, sizeof r.user, "%s", user);
  snprintf(r.pwd, sizeof r.pwd, "%s", pwd);
  return r;
}

TEST(ProxySelect, UrlNameEnvironmentOrNone) {
  Env env;
  env.Set("http_proxy", nullptr);
  env.Set("QX_PROXY_FILE", nullptr);
  conf_proxy_t rec;
  verror_t err{};
  EXPECT_EQ(conf_proxy_get("", "", &rec, &err), 1);
  EXPECT_EQ(conf_proxy_get(nullptr, nullptr, &rec, &err), 1);
  EXPECT_EQ(conf_proxy_get("socks5://u:p@127.0.0.1:1080", "", &rec, &err), 0);
  EXPECT_EQ(rec.id, PROXY_SOCKS5);
  EXPECT_STREQ(rec.addr, "127.0.0.1");
  EXPECT_EQ(rec.port, 1080);
  EXPECT_STREQ(rec.user, "u");
  EXPECT_STREQ(rec.pwd, "p");
  struct Row {
    const char *url, *text;
  } rows[] = {
      {"socks5://127.0.0.1", "proxy port is empty"},
      {"socks4://:1080", "proxy ip is empty"},
      {"gopher://127.0.0.1:70", "proxy protocol [gopher] Unsupported\n"},
      {"http://127.0.0.1:99999", "proxy url [url parser error] invalid"},
  };
  for (const Row &r : rows) {
    EXPECT_LT(conf_proxy_get(r.url, "", &rec, &err), 0) << r.url;
    EXPECT_STREQ(verror_msg(&err), r.text) << r.url;
  }
  EXPECT_EQ(conf_proxy_get("", "office", &rec, &err), -2);
  EXPECT_STREQ(verror_msg(&err), "%QX_ENV_PROXY_FILE% Is NULL");
  env.Set("http_proxy", "http://127.0.0.1:3128");
  EXPECT_EQ(conf_proxy_get("", "", &rec, &err), 0);
  EXPECT_EQ(rec.id, PROXY_HTTP);
  EXPECT_EQ(rec.port, 3128);
  env.Set("http_proxy", "http://127.0.0.1:70000");
  EXPECT_EQ(conf_proxy_get("", "", &rec, &err), -2);
  EXPECT_STREQ(verror_msg(&err), "env url [url parser error] invalid");
}

TEST(ProxyFile, SaveLoadAndModes) {
  TempDir dir;
  Env env;
  const std::string file = dir.path + "/proxies.ini";
  mode_t old = umask(022);
  conf_proxy_t rec = Record(PROXY_SOCKS5, "10.0.0.1", 1080, "bob", kPwd);
  ASSERT_EQ(conf_proxy_save(file.c_str(), "office", &rec), 0);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the file this save made is owner-only
  std::string text = ReadFile(file);
  EXPECT_EQ(text.find(kPwd), std::string::npos);
  EXPECT_NE(text.find("733363726574402f3a78"), std::string::npos);  // the password as hexadecimal text
  conf_proxy_t back;
  char url[8192];
  verror_t err{};
  ASSERT_EQ(conf_proxy_load(file.c_str(), "office", &back, url, &err), 0) << verror_msg(&err);
  EXPECT_EQ(back.id, PROXY_SOCKS5);
  EXPECT_STREQ(back.proto, "socks5");
  EXPECT_STREQ(back.addr, "10.0.0.1");
  EXPECT_EQ(back.port, 1080);
  EXPECT_STREQ(back.user, "bob");
  EXPECT_STREQ(back.pwd, kPwd);
  EXPECT_EQ(std::string(url), std::string("socks5://bob:") + kPwd + "@10.0.0.1:1080");
  // Selection by name takes the file's fields, whatever the password holds.
  env.Set("QX_PROXY_FILE", file.c_str());
  conf_proxy_t sel;
  ASSERT_EQ(conf_proxy_get("", "office", &sel, &err), 0) << verror_msg(&err);
  EXPECT_STREQ(sel.pwd, kPwd);
  EXPECT_STREQ(sel.addr, "10.0.0.1");
  // The list helpers read the same file.
  EXPECT_TRUE(conf_proxy_exist("office"));
  EXPECT_FALSE(conf_proxy_exist("home"));
  conf_proxy_t second = Record(PROXY_HTTP, "10.0.0.2", 3128, "", "");
  ASSERT_EQ(conf_proxy_update("web", "web", &second), 0);
  ASSERT_EQ(conf_proxy_update("web", "www", &second), 0);
  str_vector_t *v = conf_proxy_list();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->count, 2u);
  char name[256];
  EXPECT_STREQ(conf_proxy_name(2, name), "www");
  EXPECT_STREQ(conf_proxy_name(3, name), "");
  str_vector_free(v);
  ASSERT_EQ(conf_proxy_load_idx(1, name, &back), 0);
  EXPECT_STREQ(name, "office");
  EXPECT_STREQ(back.pwd, kPwd);
  // Readable by group or others: refused, for loads and saves alike.
  for (mode_t mode : {0644, 0640, 0604}) {
    chmod(file.c_str(), mode);
    EXPECT_EQ(conf_proxy_load(file.c_str(), "office", &back, url, &err), -1);
    EXPECT_EQ(err.code, -38);
    EXPECT_EQ(std::string(verror_msg(&err)), "proxy file [" + file + "] is readable by group or others");
    EXPECT_EQ(conf_proxy_save(file.c_str(), "office", &rec), -1);
    EXPECT_FALSE(conf_proxy_exist("office"));
  }
  chmod(file.c_str(), 0600);
  EXPECT_EQ(stat(file.c_str(), &st), 0);
}

TEST(ProxyFile, BadEntries) {
  TempDir dir;
  const std::string file = dir.Write("p.ini",
                                     "[oddpwd]\nproto = socks5\nip = 10.0.0.1\nport = 1080\nuser = u\npwd = 616\n"
                                     "[badpwd]\nproto = socks5\nip = 10.0.0.1\nport = 1080\nuser = u\npwd = zz\n"
                                     "[ftp]\nproto = ftp\nip = 10.0.0.1\nport = 21\n"
                                     "[noport]\nproto = http\nip = 10.0.0.1\n");
  struct Row {
    const char *name, *text;
  } rows[] = {
      {"oddpwd", "proxy pwd [***] invalid"},
      {"badpwd", "proxy pwd [***] invalid"},
      {"ftp", "proxy protocol [ftp] Unsupported\n"},
      {"none", "proxy name [none] does not exist"},
  };
  conf_proxy_t rec;
  verror_t err{};
  for (const Row &r : rows) {
    EXPECT_EQ(conf_proxy_load(file.c_str(), r.name, &rec, nullptr, &err), -1) << r.name;
    EXPECT_STREQ(verror_msg(&err), r.text) << r.name;
  }
  EXPECT_EQ(conf_proxy_load((dir.path + "/absent.ini").c_str(), "x", &rec, nullptr, &err), -1);
  EXPECT_EQ(std::string(verror_msg(&err)), "conf_load [" + dir.path + "/absent.ini] failed");
  Env env;
  env.Set("QX_PROXY_FILE", file.c_str());
  EXPECT_EQ(conf_proxy_get("", "noport", &rec, &err), -2);
  EXPECT_STREQ(verror_msg(&err), "proxy port is empty");
}

class HttpProxy : public ::testing::Test {
 protected:
  // tinyproxy on a free port; with a user, Basic authentication is required.
  std::unique_ptr<Peer> Start(const std::string &auth) {
    if (!Installed("/usr/bin/tinyproxy")) return nullptr;
    int port = FreePort();
    std::string conf = dir_.Write("tinyproxy" + std::to_string(port) + ".conf",
                                  "Port " + std::to_string(port) + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n" +
                                      (auth.empty() ? "" : "BasicAuth " + auth + "\n"));
    return std::make_unique<Peer>(std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", conf}, port);
  }
  TempDir dir_;
};

TEST_F(HttpProxy, ConnectWithAndWithoutBasicAuthentication) {
  Peer echo(PyPeer("echo"));
  ASSERT_TRUE(echo.ok());
  auto open = Start("");
  ASSERT_TRUE(open && open->ok()) << "tinyproxy is needed: scripts/install-deps";
  ExpectEcho(Target(echo.port(), "proxy_url=http://127.0.0.1:" + std::to_string(open->port())));
  auto guarded = Start("alice s3cret");
  ASSERT_TRUE(guarded && guarded->ok());
  const std::string at = "@127.0.0.1:" + std::to_string(guarded->port());
  ExpectEcho(Target(echo.port(), "proxy_url=http://alice:s3cret" + at));
  EXPECT_EQ(OpenError(Target(echo.port(), "proxy_url=http://alice:wrong" + at)), "proxy user or pwd error");
  EXPECT_EQ(OpenError(Target(echo.port(), "proxy_url=http://127.0.0.1:" + std::to_string(guarded->port()))),
            "proxy user or pwd error");
  // A proxy that answers 200 with headers: connected after the empty line.
  Peer fake(PyPeer("http200"));
  ASSERT_TRUE(fake.ok());
  ExpectEcho(Target(echo.port(), "proxy_url=http://127.0.0.1:" + std::to_string(fake.port())));
  // Headers that never end are cut off.
  Peer flood(PyPeer("httpflood"));
  ASSERT_TRUE(flood.ok());
  EXPECT_EQ(OpenError(Target(echo.port(), "proxy_url=http://127.0.0.1:" + std::to_string(flood.port()))),
            "proxy read return error");
  // The proxy itself refuses the connection.
  EXPECT_EQ(OpenError(Target(FreePort(), "proxy_url=http://127.0.0.1:" + std::to_string(FreePort()))),
            "connection refused");
}

TEST(SocksProxy, Socks5WithUserAndPassword) {
  ASSERT_TRUE(Installed("/usr/bin/microsocks")) << "microsocks is needed: scripts/install-deps";
  Peer echo(PyPeer("echo"));
  ASSERT_TRUE(echo.ok());
  int port = FreePort();
  Peer socks({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port), "-u", "bob", "-P", "pw9"},
             port);
  ASSERT_TRUE(socks.ok());
  const std::string at = "@127.0.0.1:" + std::to_string(port);
  ExpectEcho(Target(echo.port(), "proxy_url=socks5://bob:pw9" + at));
  int code = 0;
  EXPECT_EQ(OpenError(Target(echo.port(), "proxy_url=socks5://bob:bad" + at), &code),
            "Proxy password or user name error");
  EXPECT_EQ(code, -2);
  // Without a user the proxy refuses every method.
  EXPECT_EQ(OpenError(Target(echo.port(), "proxy_url=socks5://127.0.0.1:" + std::to_string(port)), &code),
            "Proxy read return error");
  EXPECT_EQ(code, -2);
  // A host name goes as a name; a closed target port comes back as the proxy's reply code.
  std::string target = "tcp://localhost:" + std::to_string(FreePort()) + "/?proxy_url=socks5://bob:pw9" + at;
  EXPECT_EQ(OpenError(target), "Connection refused!");
}

TEST(SocksProxy, Socks4) {
  ASSERT_TRUE(Installed("/usr/sbin/danted")) << "dante-server is needed: scripts/install-deps";
  Peer echo(PyPeer("echo"));
  ASSERT_TRUE(echo.ok());
  TempDir dir;
  int port = FreePort();
  std::string conf = dir.Write("danted.conf", "logoutput: stderr\ninternal: 127.0.0.1 port = " + std::to_string(port) +
                                                   "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n"
                                                   "user.privileged: root\nuser.unprivileged: nobody\n"
                                                   "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                                                   "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n");
  Peer socks({"/usr/sbin/danted", "-f", conf, "-N", "1"}, port);
  ASSERT_TRUE(socks.ok());
  ExpectEcho(Target(echo.port(), "proxy_url=socks4://u@127.0.0.1:" + std::to_string(port)));
  // The proxy cannot reach the target.
  EXPECT_EQ(OpenError(Target(FreePort(), "proxy_url=socks4://127.0.0.1:" + std::to_string(port))),
            "proxy read return error");
  EXPECT_EQ(OpenError("tcp://[::1]:80/?proxy_url=socks4://127.0.0.1:" + std::to_string(port)),
            "SOCK4 does not support IPv6");
}

TEST(SocksProxy, Socks4aRequestForTheAllOnesAddress) {
  TempDir dir;
  const std::string cap = dir.path + "/req";
  Peer fake(PyPeer("socks4a", cap));
  ASSERT_TRUE(fake.ok());
  ExpectEcho("tcp://255.255.255.255:4660/?proxy_url=socks4://joe@127.0.0.1:" + std::to_string(fake.port()));
  EXPECT_EQ(ReadFile(cap), std::string("\4\1\x12\x34\0\0\0\1joe\0" "255.255.255.255\0", 28));
}

TEST(SocksProxy, OverlongSocks5FieldsRefusedBeforeSending) {
  TempDir dir;
  const std::string l256(256, 'a'), l255(255, 'a');
  struct Row {
    std::string host, user, pwd, text;
  } rows[] = {
      {"127.0.0.1", l256, "p", "SOCKS5 user name is longer than 255 bytes"},
      {"127.0.0.1", "u", l256 + "xyz", "SOCKS5 password is longer than 255 bytes"},
      {l256 + ".example", "", "", "SOCKS5 host name is longer than 255 bytes"},
  };
  int i = 0;
  for (const Row &r : rows) {
    const std::string cap = dir.path + "/cap" + std::to_string(i++);
    {
      Peer fake(PyPeer("capture", cap));
      ASSERT_TRUE(fake.ok());
      sock_tcp_param_t p{};
      p.connect_timeout = 2000;
      p.proxy = Record(PROXY_SOCKS5, "127.0.0.1", fake.port(), r.user.c_str(), r.pwd.c_str());
      verror_t err{};
      EXPECT_EQ(sock_tcp_init(r.host.c_str(), 80, &p, &err), 0);
      EXPECT_EQ(err.code, -2);
      EXPECT_EQ(std::string(verror_msg(&err)), r.text);
      for (int w = 0; w < 50 && access(cap.c_str(), F_OK) != 0; w++) usleep(20000);
    }
    EXPECT_EQ(ReadFile(cap), "") << r.text;  // the proxy got nothing
  }
  // 255 bytes still fit their length byte.
  Peer fake(PyPeer("capture", dir.path + "/ok"));
  sock_tcp_param_t p{};
  p.connect_timeout = 500;
  p.proxy = Record(PROXY_SOCKS5, "127.0.0.1", fake.port(), l255.c_str(), l255.c_str());
  verror_t err{};
  EXPECT_EQ(sock_tcp_init(l255.c_str(), 80, &p, &err), 0);
  EXPECT_STREQ(verror_msg(&err), "Proxy read return error");  // sent, then no answer
}

TEST(SocksProxy, MethodTwoWithoutAUserIsARefusal) {
  Peer fake(PyPeer("socks5-auth"));
  ASSERT_TRUE(fake.ok());
  int code = 0;
  EXPECT_EQ(OpenError(Target(80, "proxy_url=socks5://127.0.0.1:" + std::to_string(fake.port())), &code),
            "Proxy read return error");
  EXPECT_EQ(code, -2);
}

// The password as the proxy file holds it.
std::string Hex(const std::string &s) {
  std::string out;
  char b[3];
  for (unsigned char c : s) {
    snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// The password's text, its hexadecimal form and the Base64 of "alice:" that
// starts the HTTP credentials.
TEST(ProxyLog, PasswordsNeverInLogLines) {
  constexpr char kLogPwd[] = "Zq9s3cretLog";
  ASSERT_TRUE(Installed("/usr/bin/tinyproxy") && Installed("/usr/bin/microsocks"));
  TempDir dir;
  Env env;
  Peer echo(PyPeer("echo"));
  int hp = FreePort();
  std::string conf = dir.Write("tp.conf", "Port " + std::to_string(hp) +
                                              "\nListen 127.0.0.1\nTimeout 30\nBasicAuth alice " + kLogPwd + "\n");
  Peer http({"/usr/bin/tinyproxy", "-d", "-c", conf}, hp);
  int sp = FreePort();
  Peer socks({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(sp), "-u", "bob", "-P", kLogPwd}, sp);
  ASSERT_TRUE(echo.ok() && http.ok() && socks.ok());
  const std::string file = dir.path + "/proxies.ini";
  conf_proxy_t h = Record(PROXY_HTTP, "127.0.0.1", hp, "alice", kLogPwd);
  conf_proxy_t s = Record(PROXY_SOCKS5, "127.0.0.1", sp, "bob", kLogPwd);
  ASSERT_EQ(conf_proxy_save(file.c_str(), "web", &h), 0);
  ASSERT_EQ(conf_proxy_save(file.c_str(), "socks", &s), 0);
  env.Set("QX_PROXY_FILE", file.c_str());
  int level = 8;
  int saved = log2_get_level(nullptr);
  log2_set_level(nullptr, level);
  {
    LogHook hook;
    ExpectEcho(Target(echo.port(), "proxy=web"));
    ExpectEcho(Target(echo.port(), "proxy=socks"));
    env.Set("http_proxy", ("http://alice:" + std::string(kLogPwd) + "@127.0.0.1:" + std::to_string(hp)).c_str());
    ExpectEcho(Target(echo.port(), "read_timeout=5"));
    // Failures log the URL, whose proxy URL holds a password.
    OpenError(Target(FreePort(), "proxy_url=http://alice:s3cret@127.0.0.1:" + std::to_string(FreePort())));
    OpenError(Target(FreePort(), "proxy=socks"));
    EXPECT_FALSE(hook.calls().empty());
    EXPECT_TRUE(hook.Has(LOG_LV_DBG, "net", "use proxy=web"));
    EXPECT_TRUE(hook.Has(LOG_LV_VERB, "net", "CONNECT 127.0.0.1:"));
    for (const LogCall &c : hook.calls()) {
      for (const std::string &secret : {std::string(kLogPwd), std::string("s3cret"), Hex(kLogPwd), std::string("YWxpY2U6")})
        EXPECT_EQ(c.text.find(secret), std::string::npos) << c;
    }
  }
  log2_set_level(nullptr, saved);
}

}  // namespace
