// The URL parser and the getters built on it: parts, kind codes, ports,
// scheme classes, the fix-up of texts, "///name" splitting and "mem://" texts.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "libpal/basic/pl_assert.h"
#include "libpal/network/url.h"
#include "libpal/network/url_int.h"
#include "libpal/string/path.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_line_quote.h"
#include "libpal/string/str_tools.h"

namespace {

// Each scheme of kSslSchemes is listed here as well, so a URL that is SSL is also a network one;
// keep both lists in step.
constexpr const char *kNetSchemes = "tcp|tcps|http|https|qxp|qxps";
constexpr const char *kSslSchemes = "tcps|https|qxps";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Appends the parts one after another into the store, each with its NUL.
class part_writer_t {
 public:
  // The store must hold URL_STORE_SIZE bytes; the writer neither owns nor clears it.
  explicit part_writer_t(char *store) : base_(store), pos_(store) {}
  // The part [p, p + n) as a text of the store; NULL when it does not fit.
  char *put(const char *p, size_t n) {
    // pos_ never passes the end of the store, so the difference cannot wrap. A part that fails
    // leaves pos_ where it was and a shorter one may still fit afterwards, so callers have to test
    // each pointer and not just the last.
    if (n + 1 > (size_t)(base_ + URL_STORE_SIZE - pos_)) return nullptr;
    char *part = pos_;
    memcpy(part, p, n);
    part[n] = 0;
    pos_ += n + 1;
    return part;
  }
  char *put(const char *text) { return put(text, strlen(text)); }

 private:
  char *base_;
  char *pos_;
};

// Whole-word membership in a '|' list, case-sensitive.
bool in_list(const char *word, const char *list) {
  size_t n = strlen(word);
  for (const char *p = list; *p;) {
    const char *bar = strchr(p, '|');
    // Comparing lengths first is what makes the match whole-word: "tcp" is not found through
    // "tcps".
    size_t len = bar ? (size_t)(bar - p) : strlen(p);
    if (len == n && memcmp(p, word, n) == 0) return true;
    if (bar == nullptr) break;
    p = bar + 1;
  }
  return false;
}

// The network form after the scheme: [user[:passwd]@]host[:port][path][?query][#hash].
// The authority ends at the first '/', '?' or '#'; only an '@' inside it
// separates the user, so a query or fragment cannot name the host.
int parse_net(url_t *url, part_writer_t &w, const char *s) {
  // Traced with "u:p@h:80/x?a=1#f": auth is 8, '@' is at 3 and ':' at 1, giving user "u" and
  // password "p". The rest yields host "h", port 80, path "/x", query "a=1" and hash "f".
  size_t auth = strcspn(s, "/?#");
  const char *at = static_cast<const char *>(memchr(s, '@', auth));
  if (at != nullptr) {
    // The colon is looked for only before the '@', so the one that introduces the port is not
    // taken for a password separator.
    const char *colon = static_cast<const char *>(memchr(s, ':', (size_t)(at - s)));
    url->user = w.put(s, (size_t)((colon ? colon : at) - s));
    url->passwd = colon ? w.put(colon + 1, (size_t)(at - colon - 1)) : w.put("");
    s = at + 1;
  } else {
    url->user = w.put("");
    url->passwd = w.put("");
  }
  if (url->user == nullptr || url->passwd == nullptr) return -1;

  const char *h = s;
  size_t hn;
  // The brackets of an IPv6 literal are dropped: "[::1]:80" gives host "::1", and s then stands on
  // the ':' of the port. Without a closing bracket the host runs up to the next '/', '?' or '#'.
  if (*s == '[') {
    h = s + 1;
    const char *close = strchr(h, ']');
    hn = close ? (size_t)(close - h) : strcspn(h, "/?#");
    s = close ? close + 1 : h + hn;
  } else {
    while (*s && !is_space(*s) && !strchr("&/:?#", *s)) s++;
    hn = (size_t)(s - h);
  }
  url->host = w.put(h, hn);
  if (url->host == nullptr) return -1;

  // The port is written only when a ':' follows the host, so it must be 0 beforehand; url_parser
  // sees to that by zeroing the record.
  if (*s == ':') {
    s++;
    uint32_t port = 0;
    int digits = 0;
    while (*s >= '0' && *s <= '9' && digits < 11) {
      port = port * 10 + (uint32_t)(*s++ - '0');
      digits++;
      // Testing after each digit keeps the sum from overflowing: it is at most 65535 * 10 + 9
      // before the test stops it.
      if (port > 65535) {
        PL_LOG(LOG_LV_ERR, "pal", "url port out of range (above 65535)\n");
        return -1;
      }
    }
    url->port = (uint16_t)port;
  }

  while (is_space(*s)) s++;
  size_t pn = strcspn(s, "?#");
  url->path = pn ? w.put(s, pn) : w.put("/");
  s += pn;
  const char *query = "";
  size_t qn = 0;
  if (*s == '?') {
    while (*s == '?' || is_space(*s)) s++;
    query = s;
    qn = strcspn(s, "#");
    s += qn;
  }
  url->query = w.put(query, qn);
  url->hash = w.put(*s == '#' ? s + 1 : "");
  // Any part that did not fit is NULL and fails the whole parse.
  return url->path && url->query && url->hash ? 0 : -1;
}

// A plain path: an optional query after the first '?'.
int parse_plain(url_t *url, part_writer_t &w, const char *s) {
  // Parts that a plain path cannot have become empty texts in the store, so readers need no null
  // tests. The port is not touched here.
  url->user = w.put("");
  url->passwd = w.put("");
  url->host = w.put("");
  const char *q = strchr(s, '?');
  url->path = q ? w.put(s, (size_t)(q - s)) : w.put(s);
  url->query = w.put(q ? q + 1 : "");
  url->hash = w.put("");
  return url->user && url->passwd && url->host && url->path && url->query && url->hash ? 0 : -1;
}

void clear_parts(url_t *url) {
  // One byte shared by all failed records: the parts can be read as empty texts, but must not be
  // written through. The store pointer stays as it was.
  static char empty[1] = "";
  url->protocol = url->user = url->passwd = url->host = empty;
  url->path = url->query = url->hash = empty;
  url->port = 0;
}

// A copy of text made fit for the tests on its form; false when too long.
bool fixed_copy(const char *text, char *buf) {
  if (text == nullptr) return false;
  if (!url_copy(buf, URL_STORE_SIZE, text)) {
    // Only the length is logged, because the text itself may hold a password.
    PL_LOG(LOG_LV_ERR, "pal", "url text too long (%zu bytes, at most %d)\n", strlen(text), URL_STORE_SIZE - 1);
    return false;
  }
  url_fix(buf);
  return true;
}

}  // namespace

// Works in place and can only keep or shorten the text. Backslashes are turned throughout, the
// query included, so "C:\a?p=\b" becomes "C:/a?p=/b".
char *url_fix(char *text) {
  if (text == nullptr) return nullptr;
  str_trim_quotes(text);
  for (char *p = text; *p; p++)
    if (*p == '\\') *p = '/';
  return text;
}

int url_parser_imp(url_t *url, const char *text) {
  PL_ASSERT_RET(url && url->store && text, -1);
  char buf[URL_STORE_SIZE];
  if (!fixed_copy(text, buf)) {
    clear_parts(url);
    return -1;
  }
  // The parts will point into url->store and not into buf, which ends with this call. The store
  // must therefore live as long as the record.
  part_writer_t w(url->store);
  int r;
  if (strncmp(buf, "///", 3) == 0) {
    url->protocol = w.put("name");
    r = url->protocol ? parse_net(url, w, buf + 3) : -1;
  } else if (const char *sep = strstr(buf, "://")) {
    url->protocol = w.put(buf, (size_t)(sep - buf));
    r = url->protocol ? parse_net(url, w, sep + 3) : -1;
  } else {
    url->protocol = w.put("file");
    r = url->protocol ? parse_plain(url, w, buf) : -1;
  }
  // A failed parse leaves no half-filled record behind.
  if (r != 0) clear_parts(url);
  return r;
}

int url_parser(url_t *url, char *store, const char *text) {
  PL_ASSERT_RET(url && store, -1);
  memset(url, 0, sizeof *url);
  memset(store, 0, URL_STORE_SIZE);
  url->store = store;
  return url_parser_imp(url, text);
}

namespace {

// Parses text into a local store and hands the record to fn; -1 when it does not parse.
template <class Fn>
int with_url(const char *text, Fn fn) {
  // A null text fails here, ahead of the assertion in url_parser_imp. The record and its store end
  // with this call, so fn has to copy out whatever is to be kept.
  if (text == nullptr) return -1;
  url_t url;
  char store[URL_STORE_SIZE];
  if (url_parser(&url, store, text) != 0) return -1;
  return fn(url);
}

// out needs URL_PART_SIZE bytes. A part that is too long gives -1 and an empty out, not a
// shortened text.
int put_part(const char *part, char *out, bool empty_fails) {
  if (empty_fails && *part == 0) {
    out[0] = 0;
    return -1;
  }
  return url_copy(out, URL_PART_SIZE, part) ? 0 : -1;
}

}  // namespace

int url_get_protocol(const char *text, char *out) {
  PL_ASSERT_RET(out, -1);
  // Cleared first so that out is empty when the text does not parse; text and out must therefore
  // be different buffers.
  out[0] = 0;
  return with_url(text, [&](url_t &u) { return put_part(u.protocol, out, false); });
}

char *url_get_protocol_hint(const char *text, char *out) {
  PL_ASSERT_RET(out, out);
  char proto[URL_PART_SIZE];
  if (url_get_protocol(text, proto) != 0) url_copy(proto, sizeof proto, "file");
  str_sprintf_s(out, URL_PART_SIZE, "%s://...", proto);
  return out;
}

int url_get_type(const char *text) {
  return with_url(text, [](url_t &u) {
    static const struct {
      const char *name;
      int type;
    } kTypes[] = {{"file", URL_TYPE_FILE}, {"http", URL_TYPE_HTTP}, {"https", URL_TYPE_HTTP},
                  {"qxp", URL_TYPE_QXP},   {"qxps", URL_TYPE_QXP},  {"ftp", URL_TYPE_FTP},
                  {"ftps", URL_TYPE_FTP},  {"dev", URL_TYPE_DEV},   {"net", URL_TYPE_NET},
                  {"name", URL_TYPE_NAME}};
    for (const auto &t : kTypes)
      if (strcasecmp(u.protocol, t.name) == 0) return t.type;
    // An unlisted scheme such as "tcp" gives URL_TYPE_OTHER, while -1 means that the text did not
    // parse. The cast gives both returns of the lambda the same type, int.
    return (int)URL_TYPE_OTHER;
  });
}

int url_get_host(const char *text, char *out) {
  PL_ASSERT_RET(out, -1);
  out[0] = 0;
  // An empty host counts as failure, so a plain path gives -1.
  return with_url(text, [&](url_t &u) { return put_part(u.host, out, true); });
}

int url_get_path(const char *text, char *out) {
  PL_ASSERT_RET(out, -1);
  out[0] = 0;
  return with_url(text, [&](url_t &u) { return put_part(u.path, out, true); });
}

char *url_get_file_name(const char *text, char *out) {
  PL_ASSERT_RET(out, out);
  out[0] = 0;
  // The result is not needed, as out stays empty on failure. The query is already cut from u.path,
  // so it cannot end up in the name.
  with_url(text, [&](url_t &u) { return put_part(path_get_name(u.path), out, false); });
  return out;
}

int url_get_port(const url_t *url) {
  PL_ASSERT_RET(url, 0);
  if (url->port != 0) return url->port;
  if (url->protocol && strcasecmp(url->protocol, "http") == 0) return 80;
  if (url->protocol && strcasecmp(url->protocol, "https") == 0) return 443;
  return 0;
}

bool url_is_net(const url_t *url) { return url && url->protocol && in_list(url->protocol, kNetSchemes); }
bool url_is_ssl(const url_t *url) { return url && url->protocol && in_list(url->protocol, kSslSchemes); }

// text[1] is read only after text[0] proved to be a digit, so an empty text is not read past its
// NUL.
bool url_is_vol_path(const char *text) { return text && text[0] >= '0' && text[0] <= '9' && text[1] == ':'; }

bool url_is_abs(const char *text) {
  char buf[URL_STORE_SIZE];
  if (!fixed_copy(text, buf)) return false;
  // Besides URLs and rooted paths this accepts a one-character volume, as in "C:/x" or "0:/x". The
  // test of buf[0] keeps an empty text from matching.
  return strstr(buf, "://") != nullptr || buf[0] == '/' || (buf[0] && buf[1] == ':');
}

bool url_is_plain_path(const char *text) {
  char buf[URL_STORE_SIZE];
  if (!fixed_copy(text, buf)) return false;
  // Only "://" is tested, so "///n/x" passes as well.
  return strstr(buf, "://") == nullptr;
}

int url_split_name(const char *text, char *name, char *rest, int keep_slash) {
  PL_ASSERT_RET(name && rest, -1);
  // Both outputs are cleared before text is read, so text must not share a buffer with either.
  // name is filled without a size check of its own and needs up to URL_STORE_SIZE - 3 bytes.
  name[0] = rest[0] = 0;
  char buf[URL_STORE_SIZE];
  if (!fixed_copy(text, buf)) return -1;
  if (strncmp(buf, "///", 3) != 0) return url_copy(rest, URL_STORE_SIZE, buf) ? 0 : -1;
  const char *n = buf + 3;
  const char *slash = strchr(n, '/');
  size_t len = slash ? (size_t)(slash - n) : strlen(n);
  memcpy(name, n, len);
  name[len] = 0;
  if (slash == nullptr) return url_copy(rest, URL_STORE_SIZE, keep_slash ? "" : "/") ? 0 : -1;
  // For "///n/a/b" the name is "n" and the rest is "/a/b" with keep_slash, "a/b" without.
  return url_copy(rest, URL_STORE_SIZE, keep_slash ? slash : slash + 1) ? 0 : -1;
}

// The address is written as "0x" and hexadecimal digits so that every value,
// the null pointer included, reads back.
char *url_mem_fmt(char *out, const void *address, size_t size) {
  PL_ASSERT_RET(out, out);
  str_sprintf_s(out, URL_STORE_SIZE, "mem://0x%" PRIxPTR "_%zu", (uintptr_t)address, size);
  return out;
}

int url_mem_parse(const char *text, void **address, size_t *size) {
  PL_ASSERT_RET(text && address && size, -1);
  if (strncmp(text, "mem://", 6) != 0) return -1;
  const char *p = text + 6;
  char *end = nullptr;
  // strtoull reports overflow only through errno, which has to be 0 beforehand for the later tests
  // to mean anything. Base 16 accepts the "0x" prefix and stops at the '_'.
  errno = 0;
  unsigned long long a = strtoull(p, &end, 16);
  if (end == p || *end != '_' || errno != 0) return -1;
  p = end + 1;
  // strtoull would also take leading blanks or a sign, and would turn "-1" into a huge size, so a
  // digit is required first.
  if (*p < '0' || *p > '9') return -1;
  unsigned long long n = strtoull(p, &end, 10);
  if (end == p || errno != 0) return -1;
  *address = reinterpret_cast<void *>((uintptr_t)a);
  *size = (size_t)n;
  return 0;
}
