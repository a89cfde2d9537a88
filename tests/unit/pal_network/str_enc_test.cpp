// Tests of Base64 (both alphabets, sizes, refusals) and of percent escaping and
// unescaping of URI and URL-argument texts.
#include <gtest/gtest.h>

#include <string>

#include "common/capture.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_enc.h"

namespace {

TEST(Base64, EncodeTable) {
  struct {
    const char *in, *std, *url;
  } rows[] = {
      {"", "", ""},
      {"a", "YQ==", "YQ,,"},
      {"ab", "YWI=", "YWI,"},
      {"abc", "YWJj", "YWJj"},
      {"abcd", "YWJjZA==", "YWJjZA,,"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (auto &r : rows) {
    char out[64];
    size_t n = strlen(r.in);
    EXPECT_EQ(str_base64_encode(r.in, n, out, sizeof out), (int)strlen(r.std));
    EXPECT_STREQ(out, r.std);
    EXPECT_EQ(str_base64_encode_url(r.in, n, out, sizeof out), (int)strlen(r.url));
    EXPECT_STREQ(out, r.url);
    // Both encodings decode to the same bytes.
    for (const char *enc : {r.std, r.url}) {
      char dec[64];
      int k = str_base64_decode(enc, dec, sizeof dec);
      ASSERT_EQ(k, (int)n) << enc;
      EXPECT_EQ(std::string(dec, (size_t)k), std::string(r.in)) << enc;
    }
  }
}

TEST(Base64, ExactSizeAndOneLess) {
  char out[16];
  EXPECT_EQ(PL_BASE64_ENCODE_LEN(3), 5u);
  EXPECT_EQ(str_base64_encode("abc", 3, out, 5), 4);
  FdCapture log;
  EXPECT_EQ(str_base64_encode("abc", 3, out, 4), -1);
  EXPECT_NE(log.Text().find("on < PL_BASE64_ENCODE_LEN(in)"), std::string::npos);
}

TEST(Base64, DecodeRefusals) {
  char out[8];
  {
    FdCapture log;
    EXPECT_EQ(str_base64_decode("YW Jj", out, sizeof out), -1);  // a blank is invalid
    EXPECT_NE(log.Text().find("invalid chr=0x20"), std::string::npos);
  }
  EXPECT_EQ(str_base64_decode("YWJjZGVmZ2hp", out, 4), -1);  // out full
  EXPECT_EQ(str_base64_decode("YWI", out, sizeof out), 2);    // padding may be missing
  {
    FdCapture log;
    EXPECT_EQ(str_base64_decode("YQ==", nullptr, 4), -1);
    EXPECT_NE(log.Text().find("ib && ob"), std::string::npos);
  }
}

TEST(Base64, AllocForms) {
  char *e = str_base64_encode_alloc("abc", 3);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e, "YWJj");
  size_t n = 99;
  void *d = str_base64_decode_alloc(e, &n);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(memcmp(d, "abc", 3), 0);
  os_free(d);
  os_free(e);
  d = str_base64_decode_alloc("", &n);  // an empty text gives an empty block
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(n, 0u);
  os_free(d);
}

TEST(Base64, AppendGroupsForCredentials) {
  char out[32] = "Basic ";
  EXPECT_EQ(str_base64_encode_s("user:pw", out, sizeof out), 0);
  EXPECT_STREQ(out, "Basic dXNlcjpwdw==");
  char small[12] = "Basic ";
  FdCapture log;
  EXPECT_EQ(str_base64_encode_s("user:pw", small, sizeof small), -1);
  EXPECT_STREQ(small, "Basic ");  // unchanged on failure
  EXPECT_EQ(log.Text().find("user:pw"), std::string::npos);
}

TEST(Base64, BufFormsNeverLogTheInput) {
  char out[4];
  FdCapture log;
  str_base64_encode_buf("secret-password", out, sizeof out);
  EXPECT_STREQ(out, "");
  std::string t = log.Text();
  EXPECT_NE(t.find("str_base64_encode ib=["), std::string::npos);
  EXPECT_EQ(t.find("secret"), std::string::npos);
}

TEST(Percent, EscapeUrlArgs) {
  struct {
    const char *in, *out;
  } rows[] = {
      {"a=b&c d", "a%3Db%26c%20d"},
      {"\xe4", "%E4"},
      {"/x/y", "/x/y"},  // '/' is not escaped in type 1
      {"#%+;?", "%23%25%2B%3B%3F"},
      {"\x01\x7f", "%01%7F"},
      {"", ""},
  };
  for (auto &r : rows) {
    char out[64];
    EXPECT_EQ(str_escape_url_args(r.in, out, sizeof out), 0) << r.in;
    EXPECT_STREQ(out, r.out);
    char *a = str_escape_url_args_alloc(r.in);
    EXPECT_STREQ(a, r.out);
    os_free(a);
  }
}

TEST(Percent, EscapeTooSmallIsRefused) {
  char out[4] = "zz";
  FdCapture log;
  EXPECT_EQ(str_escape_url_args("a b", out, sizeof out), -1);  // needs 6 bytes
  EXPECT_STREQ(out, "");
  EXPECT_NE(log.Text().find("rlen<=bsize"), std::string::npos);
}

TEST(Percent, EscapeSetsByType) {
  struct {
    int type;
    const char *in, *out;
  } rows[] = {
      {STR_ESCAPE_URI, "a b#?%&=", "a%20b%23%3F%25&="},
      {STR_ESCAPE_URI_COMPONENT, "a/b:c@d!", "a%2Fb%3Ac%40d%21"},
      {STR_ESCAPE_HTML, "\"x'#", "%22x%27%23"},
      {STR_ESCAPE_REFRESH, "\"x#'", "%22x#%27"},
      {STR_ESCAPE_MEMCACHED, "a b%\xe4", "a%20b%25\xe4"},
      {STR_ESCAPE_MAIL_AUTH, "a b%\xe4", "a%20b%25\xe4"},
  };
  for (auto &r : rows) {
    size_t n = strlen(r.in);
    size_t need = str_escape_uri_type(nullptr, r.in, n, r.type);
    EXPECT_EQ(need, strlen(r.out) + 1) << r.type;
    char out[64];
    char *end = reinterpret_cast<char *>(str_escape_uri_type(out, r.in, n, r.type));
    EXPECT_STREQ(out, r.out) << r.type;
    EXPECT_EQ(end, out + strlen(r.out));
  }
}

TEST(Percent, Unescape) {
  struct {
    const char *in, *args, *uri;
  } rows[] = {
      {"%41%2", "A", "A"},
      {"100%", "100", "100"},
      {"a+b", "a+b", "a+b"},
      {"a%3fb", "a?b", "a?"},  // an encoded '?' stops the URI form
      {"a?b%41", "a?bA", "a?"},
      {"%zz", "zz", "zz"},       // not an escape: the '%' goes
      {"%4z", "", ""},           // a broken escape drops itself and the byte
      {"x%4zy", "xy", "xy"},
      {"%E4%e4", "\xe4\xe4", "\xe4\xe4"},
  };
  for (auto &r : rows) {
    char out[32];
    memset(out, 'X', sizeof out);
    EXPECT_EQ(str_unescape_url_args(r.in, out, sizeof out), 0);
    EXPECT_STREQ(out, r.args) << r.in;
    memset(out, 'X', sizeof out);
    EXPECT_EQ(str_unescape_uri(r.in, out, sizeof out), 0);
    EXPECT_STREQ(out, r.uri) << r.in;
  }
  char out[3];
  FdCapture log;
  EXPECT_EQ(str_unescape_url_args("abc", out, sizeof out), -1);
  EXPECT_NE(log.Text().find("len<=bsize"), std::string::npos);
}

}  // namespace
