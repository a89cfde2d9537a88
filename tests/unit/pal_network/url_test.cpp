// Tests of the URL parser (every part, authority rules, refused ports), the
// rebuilt and display forms, and the query getters and editors.
#include <gtest/gtest.h>

#include <string>

#include "common/capture.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/network/url.h"
#include "libpal/string/str_kv.h"
#include "libpal/string/str_map.h"

namespace {

struct Parts {
  const char *text;
  const char *protocol, *user, *passwd, *host;
  int port;
  const char *path, *query, *hash;
};

TEST(UrlParser, PartsTable) {
  const Parts rows[] = {
      {"tcp://u:pw@10.0.0.1:8080/a/b?x=1&y=2#top", "tcp", "u", "pw", "10.0.0.1", 8080, "/a/b", "x=1&y=2", "top"},
      {"http://host", "http", "", "", "host", 0, "/", "", ""},
      {"http://[::1]:443", "http", "", "", "::1", 443, "/", "", ""},
      {"///vol/file", "name", "", "", "vol", 0, "/file", "", ""},
      {"/tmp/a?b=1", "file", "", "", "", 0, "/tmp/a", "b=1", ""},
      {"C:\\dir\\f.txt", "file", "", "", "", 0, "C:/dir/f.txt", "", ""},
      {"\"http://h/p\"", "http", "", "", "h", 0, "/p", "", ""},
      {"http:\\\\h\\p\\q", "http", "", "", "h", 0, "/p/q", "", ""},
      {"http://h/p#frag", "http", "", "", "h", 0, "/p", "", "frag"},
      {"udp://user@h:514", "udp", "user", "", "h", 514, "/", "", ""},
      {"tcp://h:?a=1", "tcp", "", "", "h", 0, "/", "a=1", ""},
      {"tcp://h/p??  a=1", "tcp", "", "", "h", 0, "/p", "a=1", ""},
      {"tcp://h:65535", "tcp", "", "", "h", 65535, "/", "", ""},
      {"tcp://h&x/p", "tcp", "", "", "h", 0, "&x/p", "", ""},
      // The authority ends at the first '/', '?' or '#': an '@' after it names no user.
      {"http://good/p?mail=a@evil", "http", "", "", "good", 0, "/p", "mail=a@evil", ""},
      {"http://good#x@evil", "http", "", "", "good", 0, "/", "", "x@evil"},
      {"http://good?u=a@evil:1", "http", "", "", "good", 0, "/", "u=a@evil:1", ""},
      {"http://h#x", "http", "", "", "h", 0, "/", "", "x"},
      {"http://a:b:c@h/", "http", "a", "b:c", "h", 0, "/", "", ""},
      {"", "file", "", "", "", 0, "", "", ""},
  };
  for (const auto &r : rows) {
    url_t u;
    char store[URL_STORE_SIZE];
    ASSERT_EQ(url_parser(&u, store, r.text), 0) << r.text;
    EXPECT_STREQ(u.protocol, r.protocol) << r.text;
    EXPECT_STREQ(u.user, r.user) << r.text;
    EXPECT_STREQ(u.passwd, r.passwd) << r.text;
    EXPECT_STREQ(u.host, r.host) << r.text;
    EXPECT_EQ(u.port, r.port) << r.text;
    EXPECT_STREQ(u.path, r.path) << r.text;
    EXPECT_STREQ(u.query, r.query) << r.text;
    EXPECT_STREQ(u.hash, r.hash) << r.text;
  }
}

TEST(UrlParser, RefusedTexts) {
  url_t u;
  char store[URL_STORE_SIZE];
  for (const char *t : {"tcp://h:65536", "tcp://h:70000/p", "udp://u:pw@h:99999999999"}) {
    FdCapture log;
    EXPECT_EQ(url_parser(&u, store, t), -1) << t;
    EXPECT_EQ(u.port, 0);
    EXPECT_STREQ(u.host, "");
    EXPECT_EQ(log.Text().find("pw"), std::string::npos);
  }
  std::string long_text = "udp://u:secretpw@h/" + std::string(9000, 'a');
  FdCapture log;
  EXPECT_EQ(url_parser(&u, store, long_text.c_str()), -1);
  std::string t = log.Text();
  EXPECT_NE(t.find("too long"), std::string::npos);
  EXPECT_EQ(t.find("secretpw"), std::string::npos);
}

TEST(UrlParser, Getters) {
  char out[URL_PART_SIZE];
  EXPECT_EQ(url_get_protocol("tcps://h", out), 0);
  EXPECT_STREQ(out, "tcps");
  EXPECT_STREQ(url_get_protocol_hint("udp://h", out), "udp://...");
  EXPECT_STREQ(url_get_protocol_hint("tcp://h:70000", out), "file://...");
  EXPECT_EQ(url_get_host("/plain", out), -1);
  EXPECT_EQ(url_get_host("tcp://h1:2", out), 0);
  EXPECT_STREQ(out, "h1");
  EXPECT_EQ(url_get_path("tcp://h", out), 0);
  EXPECT_STREQ(out, "/");
  EXPECT_STREQ(url_get_file_name("http://h/a/b.txt?x=1", out), "b.txt");
  EXPECT_STREQ(url_get_file_name("", out), "");

  struct {
    const char *text;
    int type;
  } types[] = {{"FTP://x", 5}, {"tcp://x", 0}, {"/a", 1},      {"Https://x", 3}, {"qxps://x", 4},
               {"dev://x", 8}, {"net://x", 9}, {"///v/f", 16}, {"tcp://h:70000", -1}};
  for (auto &t : types) EXPECT_EQ(url_get_type(t.text), t.type) << t.text;
}

TEST(UrlParser, PortsAndSchemeClasses) {
  struct {
    const char *text;
    int port;
    bool net, ssl;
  } rows[] = {
      {"http://h", 80, true, false},   {"HTTPS://h", 443, false, false}, {"https://h:8443", 8443, true, true},
      {"tcps://h", 0, true, true},     {"qxp://h", 0, true, false},      {"udp://h", 0, false, false},
      {"/a", 0, false, false},
  };
  for (auto &r : rows) {
    url_t u;
    char store[URL_STORE_SIZE];
    ASSERT_EQ(url_parser(&u, store, r.text), 0);
    EXPECT_EQ(url_get_port(&u), r.port) << r.text;
    EXPECT_EQ(url_is_net(&u), r.net) << r.text;
    EXPECT_EQ(url_is_ssl(&u), r.ssl) << r.text;
  }
}

TEST(UrlParser, FormTests) {
  EXPECT_TRUE(url_is_vol_path("0:/base"));
  EXPECT_FALSE(url_is_vol_path("a:/base"));
  EXPECT_TRUE(url_is_abs("http://h"));
  EXPECT_TRUE(url_is_abs("\\tmp"));
  EXPECT_TRUE(url_is_abs("c:x"));
  EXPECT_FALSE(url_is_abs("rel/x"));
  EXPECT_TRUE(url_is_plain_path(" 'rel/x' "));
  EXPECT_FALSE(url_is_plain_path("mem://x"));
  char t[] = " \"a\\b\" ";
  EXPECT_STREQ(url_fix(t), "a/b");
}

TEST(UrlParser, SplitName) {
  char name[URL_STORE_SIZE], rest[URL_STORE_SIZE];
  struct {
    const char *text;
    int keep;
    const char *name, *rest;
  } rows[] = {
      {"///vol/a/b", 1, "vol", "/a/b"}, {"///vol/a/b", 0, "vol", "a/b"}, {"///vol", 1, "vol", ""},
      {"///vol", 0, "vol", "/"},        {"/x/y", 1, "", "/x/y"},
  };
  for (auto &r : rows) {
    EXPECT_EQ(url_split_name(r.text, name, rest, r.keep), 0);
    EXPECT_STREQ(name, r.name) << r.text;
    EXPECT_STREQ(rest, r.rest) << r.text;
  }
}

TEST(UrlParser, MemoryBlockTexts) {
  char out[URL_STORE_SIZE];
  int block[4] = {};
  void *a = nullptr;
  size_t n = 0;
  ASSERT_EQ(url_mem_parse(url_mem_fmt(out, block, sizeof block), &a, &n), 0);
  EXPECT_EQ(a, block);
  EXPECT_EQ(n, sizeof block);
  ASSERT_EQ(url_mem_parse(url_mem_fmt(out, nullptr, 0), &a, &n), 0);  // null reads back too
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(url_mem_parse("mem://0x10", &a, &n), -1);
  EXPECT_EQ(url_mem_parse("file://0x10_2", &a, &n), -1);
}

TEST(UrlBuild, RoundTrips) {
  struct {
    const char *in, *out;
  } rows[] = {
      {"tcp://u:pw@10.0.0.1:8080/a/b?x=1&y=2#top", "tcp://u:pw@10.0.0.1:8080/a/b?x=1&y=2#top"},
      {"http://host", "http://host/"},
      {"http://[::1]:443/x", "http://[::1]:443/x"},  // the IPv6 host goes back into brackets
      {"udp://u@h", "udp://u@h/"},
      {"/tmp/a?b=1", "file:///tmp/a?b=1"},  // the query of a plain path is kept
  };
  for (auto &r : rows) {
    url_t u;
    char store[URL_STORE_SIZE], out[URL_STORE_SIZE];
    ASSERT_EQ(url_parser(&u, store, r.in), 0);
    ASSERT_NE(url_to_str(&u, out), nullptr);
    EXPECT_STREQ(out, r.out);
    // And the rebuilt text parses to the same parts.
    url_t v;
    char store2[URL_STORE_SIZE];
    ASSERT_EQ(url_parser(&v, store2, out), 0);
    EXPECT_STREQ(v.host, u.host);
    EXPECT_EQ(v.port, u.port);
    EXPECT_STREQ(v.path, u.path);
    EXPECT_STREQ(v.query, u.query);
  }
}

TEST(UrlDisplay, SecretsNeverShown) {
  char out[URL_STORE_SIZE];
  struct {
    const char *in, *safe, *hide;
  } rows[] = {
      {"udp://u:secret@h:514/p?key=k1&x=1&alg=aes#f", "udp://u@h:514/p?key=_&x=1&alg=_#f",
       "udp://user:pwd@host:port/p?key=_&x=1&alg=_#hash"},
      {"tcp://h", "tcp://h/", "tcp://host/"},
      {"/tmp/f?key=abc", "/tmp/f?key=_", "/tmp/f?key=_"},
      {"///v/f", "///v/f", "///host/f"},
      {"http://[fe80::1]:80/", "http://[fe80::1]:80/", "http://host:port/"},
      {"tcp://h:99999", "url parser error", "url parser error"},
  };
  for (auto &r : rows) {
    EXPECT_STREQ(url_safe_fmt(r.in, out), r.safe) << r.in;
    EXPECT_STREQ(url_safe_hide_fmt(r.in, out), r.hide) << r.in;
  }
  EXPECT_STREQ(url_safe_fmt(nullptr, out), "");
}

TEST(UrlDisplay, DumpMasksThePassword) {
  url_t u;
  char store[URL_STORE_SIZE];
  ASSERT_EQ(url_parser(&u, store, "tcp://u:secret@h:1/p"), 0);
  testing::internal::CaptureStdout();
  url_dump(&u);
  std::string t = testing::internal::GetCapturedStdout();
  EXPECT_EQ(t.find("secret"), std::string::npos);
  EXPECT_NE(t.find("protocol=tcp\n"), std::string::npos);
  EXPECT_NE(t.find("passwd="), std::string::npos);
  EXPECT_NE(t.find("port=1\n"), std::string::npos);
  EXPECT_EQ(t.find("query="), std::string::npos);
}

TEST(UrlQuery, Getters) {
  const char *u = "tcp://h/p?a=1&b= two &e=&n=42&big=9000000000&s=2k&enc=a%20b%26c&plus=a+b";
  char out[64];
  EXPECT_EQ(url_get_query_buf(u, "b", "d", out, sizeof out), 0);
  EXPECT_STREQ(out, "two");
  EXPECT_EQ(url_get_query_buf(u, "zz", "dflt", out, sizeof out), -1);
  EXPECT_STREQ(out, "dflt");
  EXPECT_STREQ(url_get_query(u, "enc", "", out, sizeof out), "a b&c");
  EXPECT_STREQ(url_get_query(u, "plus", "", out, sizeof out), "a+b");
  EXPECT_EQ(url_get_query_int(u, "n", 7), 42);
  EXPECT_EQ(url_get_query_int(u, "e", 7), 7);  // an empty value gives the default
  EXPECT_EQ(url_get_query_int(u, "zz", 7), 7);
  EXPECT_EQ(url_get_query_int64(u, "big", 1), 9000000000LL);
  EXPECT_EQ(url_get_query_size(u, "s", 1), 2048u);
  EXPECT_TRUE(url_has_query(u, "e"));
  EXPECT_FALSE(url_has_query(u, "x"));
  EXPECT_TRUE(url_has_query("a=1&b=2", "b"));  // a text without '?' is all query
  EXPECT_FALSE(url_has_query2("a=1&b=2", "b"));
  EXPECT_TRUE(url_has_query2("x?a=1&b=2", "b"));
  char *d = url_get_query_dup(u, "a", "");
  EXPECT_STREQ(d, "1");
  os_free(d);
  // The lookup stops at the first non-empty pair without '='.
  EXPECT_FALSE(url_has_query("x?a=1&junk&b=2", "b"));
}

TEST(UrlQuery, Map) {
  str_map_t *m = url_get_query_map("tcp://h/?a=1&b=x%20y&a=3&a=3&c=p=q");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(static_cast<char *>(str_map_get(m, "a")), "3");  // the last value wins
  EXPECT_STREQ(static_cast<char *>(str_map_get(m, "b")), "x y");
  EXPECT_STREQ(static_cast<char *>(str_map_get(m, "c")), "p=q");  // split at the first '='
  str_map_free(m);
  EXPECT_EQ(url_get_query_map("tcp://h/p"), nullptr);
  FdCapture log;
  m = url_get_query_map("/f?a=1&bad&c=2");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(str_map_get(m, "a"), nullptr);
  EXPECT_EQ(str_map_get(m, "c"), nullptr);  // the loop ends at the bad item
  EXPECT_NE(log.Text().find("str_get_key_and_val [bad] failed"), std::string::npos);
  str_map_free(m);
}

TEST(UrlEdit, ModesTable) {
  char url[URL_STORE_SIZE] = "tcp://h";
  struct {
    const char *value;
    int mode;
    const char *after;
  } steps[] = {
      {"6", STR_KV_SET_ALWAYS, "tcp://h?connect_timeout=6"},
      {"7", STR_KV_SET_ALWAYS, "tcp://h?connect_timeout=7"},
      {"8", STR_KV_SET_NOT_EXIST, "tcp://h?connect_timeout=7"},
      {"9", STR_KV_SET_EXIST, "tcp://h?connect_timeout=9"},
      {"", STR_KV_DEL_EXIST, "tcp://h"},
      {"5", STR_KV_SET_EXIST, "tcp://h"},
      {"5", STR_KV_SET_NOT_EXIST, "tcp://h?connect_timeout=5"},
  };
  for (auto &s : steps) {
    EXPECT_EQ(url_set_query_mode(url, "connect_timeout", s.value, s.mode), 0);
    EXPECT_STREQ(url, s.after);
  }
}

TEST(UrlEdit, OtherPairsFragmentAndEscaping) {
  char url[URL_STORE_SIZE] = "tcp://h/p?a=1&b=2&a=1#top";
  EXPECT_EQ(url_add_query(url, "c", "x y&z"), 0);
  EXPECT_STREQ(url, "tcp://h/p?a=1&b=2&c=x%20y%26z#top");  // the pair lands before the fragment
  EXPECT_EQ(url_del_query(url, "a"), 0);
  EXPECT_STREQ(url, "tcp://h/p?b=2&c=x%20y%26z#top");
  char u2[URL_STORE_SIZE] = "tcp://h?";
  EXPECT_EQ(url_add_query_int(u2, "n", -3), 0);
  EXPECT_STREQ(u2, "tcp://h?n=-3");
  EXPECT_EQ(url_add_query_int64(u2, "m", 1LL << 40), 0);
  EXPECT_STREQ(u2, "tcp://h?n=-3&m=1099511627776");
  EXPECT_EQ(url_add_query_raw(u2, "r", "a%20b"), 0);
  EXPECT_STREQ(u2, "tcp://h?n=-3&m=1099511627776&r=a%20b");
  char u3[URL_STORE_SIZE] = "/f";
  EXPECT_EQ(url_add_query_base64(u3, "k", "a"), 0);
  EXPECT_STREQ(u3, "/f?k=YQ%3D%3D");
  EXPECT_EQ(url_add_query_base64url(u3, "u", "a"), 0);
  EXPECT_STREQ(u3, "/f?k=YQ%3D%3D&u=YQ,,");
  EXPECT_EQ(url_add_query_kv(u3, " p = q=r "), 0);
  EXPECT_STREQ(u3, "/f?k=YQ%3D%3D&u=YQ,,&p=q%3Dr");
  char u4[URL_STORE_SIZE] = "/f#1";  // in a plain path '#' is part of the name
  EXPECT_EQ(url_add_query(u4, "a", "1"), 0);
  EXPECT_STREQ(u4, "/f#1?a=1");
}

TEST(UrlEdit, Refusals) {
  struct {
    const char *key, *value;
    int escape;
    const char *reason;
  } rows[] = {
      {"a=b", "1", 1, "key cannot contain [;/\\\"'?:@# &=]"},
      {"", "1", 1, "key cannot be empty"},
      {nullptr, "1", 1, "key or val cannot be null"},
      {"k", nullptr, 1, "key or val cannot be null"},
      {"k", "", 1, "val cannot be empty"},
      {"k", "a&b", 0, "escape_val cannot contain [&]"},
  };
  for (auto &r : rows) {
    char url[URL_STORE_SIZE] = "tcp://u:secret@h?x=1";
    FdCapture log;
    EXPECT_EQ(url_set_query(url, r.key, r.value, r.escape, STR_KV_SET_ALWAYS), -1);
    EXPECT_STREQ(url, "tcp://u:secret@h?x=1");
    std::string t = log.Text();
    EXPECT_NE(t.find(std::string("error: ") + r.reason), std::string::npos) << t;
    EXPECT_NE(t.find("mode=[set_always]"), std::string::npos) << t;
    EXPECT_EQ(t.find("secret"), std::string::npos) << t;
  }
  // The value of a secret key is never logged.
  char url[URL_STORE_SIZE] = "/f";
  FdCapture log;
  EXPECT_EQ(url_set_query(url, "key", "s3cr&t", 0, STR_KV_SET_ALWAYS), -1);
  EXPECT_EQ(log.Text().find("s3cr"), std::string::npos);
}

TEST(UrlEdit, OverflowKeepsTheUrl) {
  char url[URL_STORE_SIZE];
  std::string base = "tcp://h/?a=" + std::string(8100, 'x');
  strcpy(url, base.c_str());
  FdCapture log;
  EXPECT_EQ(url_add_query(url, "b", std::string(200, 'y').c_str()), -1);
  EXPECT_EQ(std::string(url), base);
  char u2[URL_STORE_SIZE];
  strcpy(u2, base.c_str());
  EXPECT_EQ(url_add_query_str(u2, std::string(200, 'z').c_str()), -1);
  EXPECT_EQ(std::string(u2), base);
}

TEST(UrlEdit, TextAndPath) {
  char url[URL_STORE_SIZE] = "http://h/a";
  EXPECT_EQ(url_add_query_str(url, "x=1"), 0);
  EXPECT_STREQ(url, "http://h/a?x=1");
  EXPECT_EQ(url_add_query_str(url, "y=2"), 0);
  EXPECT_STREQ(url, "http://h/a?x=1&y=2");
  EXPECT_EQ(url_add_path(url, "b"), 0);
  EXPECT_STREQ(url, "http://h/a/b?x=1&y=2");
  EXPECT_EQ(url_add_path(url, "/c"), 0);
  EXPECT_STREQ(url, "http://h/a/b/c?x=1&y=2");
  char u2[URL_STORE_SIZE] = "http://h/a";
  EXPECT_EQ(url_add_path(u2, "b"), 0);
  EXPECT_STREQ(u2, "http://h/ab");
}

}  // namespace
