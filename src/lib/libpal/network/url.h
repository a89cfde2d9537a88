// URLs: the parsed record url_t, the parser and the part getters, rebuilding
// and masked display forms, and reading and editing the "key=value" query.
#pragma once
#include <cstddef>
#include <cstdint>

struct str_map_t;

// Size of the store that holds a parsed URL's parts, and of the URL buffers
// that the query editors rewrite in place.
enum { URL_STORE_SIZE = 8192, URL_PART_SIZE = 4096 };

// Kind codes of url_get_type.
enum : int {
  URL_TYPE_OTHER = 0,
  URL_TYPE_FILE = 1,
  URL_TYPE_HTTP = 3,
  URL_TYPE_QXP = 4,
  URL_TYPE_FTP = 5,
  URL_TYPE_DEV = 8,
  URL_TYPE_NET = 9,
  URL_TYPE_NAME = 16,
};

// A parsed URL. Every text field points into store, which holds the parts
// one after another, each with its NUL; the record owns nothing and must not
// outlive the store. Empty parts are empty texts, never NULL after a parse.
struct url_t {
  char *protocol;  // scheme before "://"; "file" without one; "name" for "///..."
  char *user;
  char *passwd;
  char *host;      // an IPv6 literal without its brackets
  uint16_t port;   // 0 when absent
  char *path;      // "/" when a network URL has none
  char *query;     // after '?', without it
  char *hash;      // after '#'
  char *store;     // the caller's URL_STORE_SIZE bytes
};

// ---- parsing and parts ----
// Zeroes the record and the store, then parses; 0, or -1 when the text is
// longer than 8191 bytes or its port is above 65535 (logged; nothing is kept).
int url_parser(url_t *url, char *store, const char *text);
int url_parser_imp(url_t *url, const char *text);  // url->store must be set
// Out buffers of URL_PART_SIZE bytes; 0, or -1 (does not parse / empty part).
int url_get_protocol(const char *text, char *out);
char *url_get_protocol_hint(const char *text, char *out);  // "proto://..."
int url_get_type(const char *text);                        // -1: no parse
int url_get_host(const char *text, char *out);
int url_get_path(const char *text, char *out);
char *url_get_file_name(const char *text, char *out);  // last path component
int url_get_port(const url_t *url);                    // with the http/https defaults
bool url_is_net(const url_t *url);                     // tcp|tcps|http|https|qxp|qxps
bool url_is_ssl(const url_t *url);                     // tcps|https|qxps
bool url_is_vol_path(const char *text);                // a digit followed by ':'
bool url_is_abs(const char *text);
bool url_is_plain_path(const char *text);
// In place: blanks and enclosing quotes stripped, '\' turned into '/'.
char *url_fix(char *text);
// For "///name/rest" texts; name and rest are URL_STORE_SIZE buffers. 0, or
// -1 when the text does not fit.
int url_split_name(const char *text, char *name, char *rest, int keep_slash);
// "mem://<address>_<size>" of a memory block, into URL_STORE_SIZE bytes.
char *url_mem_fmt(char *out, const void *address, size_t size);
int url_mem_parse(const char *text, void **address, size_t *size);

// ---- rebuilding and display (out: URL_STORE_SIZE bytes) ----
// The URL text; NULL (out emptied) when it does not fit.
char *url_to_str(const url_t *url, char *out);
// One line per non-empty part on the standard output; the password is masked.
void url_dump(const url_t *url);
// Display forms for messages: user, password, host and port replaced by
// words; or the password left out. Both show "_" for the alg and key values.
char *url_safe_hide_fmt(const char *text, char *out);
char *url_safe_fmt(const char *text, char *out);

// ---- query access: the text after the first '?', else the whole text ----
// The percent-decoded value into out; 0, or -1 when the key is absent (out
// then holds a copy of def) or the value does not fit (out emptied).
int url_get_query_buf(const char *text, const char *key, const char *def, char *out, size_t size);
char *url_get_query(const char *text, const char *key, const char *def, char *out, size_t size);
char *url_get_query_dup(const char *text, const char *key, const char *def);  // os_free
int url_get_query_int(const char *text, const char *key, int def);
int64_t url_get_query_int64(const char *text, const char *key, int64_t def);
uint64_t url_get_query_size(const char *text, const char *key, uint64_t def);
bool url_has_query(const char *text, const char *key);
bool url_has_query2(const char *text, const char *key);  // only after a '?'
// A new map of copied keys and decoded values (str_map_free); NULL when the
// text has no query or memory runs out.
str_map_t *url_get_query_map(const char *text);

// ---- query editing: url is a URL_STORE_SIZE buffer edited in place; 0 or -1 ----
// Modes are those of str_kv_set (STR_KV_SET_ALWAYS ... STR_KV_DEL_EXIST).
// A refused or oversized edit is logged and leaves the URL unchanged.
int url_set_query(char *url, const char *key, const char *value, int escape, int mode);
int url_set_query_mode(char *url, const char *key, const char *value, int mode);
int url_add_query(char *url, const char *key, const char *value);
int url_add_query2(char *url, const char *key, const char *value);
int url_add_query_raw(char *url, const char *key, const char *value);
int url_set_query_int(char *url, const char *key, int value, int mode);
int url_set_query_int64(char *url, const char *key, int64_t value, int mode);
int url_add_query_int(char *url, const char *key, int value);
int url_add_query_int64(char *url, const char *key, int64_t value);
int url_add_query_base64(char *url, const char *key, const char *text);
int url_add_query_base64url(char *url, const char *key, const char *text);
int url_add_query_kv(char *url, const char *pair);
int url_add_query_kv_raw(char *url, const char *pair);
int url_del_query(char *url, const char *key);
int url_add_query_str(char *url, const char *text);
int url_add_path(char *url, const char *path);
