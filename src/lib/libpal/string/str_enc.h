// Text encodings of bytes: Base64 (standard and URL-safe alphabets) and percent
// encoding of URI and URL-argument texts, with the matching decoders.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Base64 ----
// Encoded size of n bytes, the NUL included.
#define PL_BASE64_ENCODE_LEN(n) ((((size_t)(n) + 2) / 3) * 4 + 1)

// The encoded length (without the NUL), or -1 (logged with a stack dump) when
// data or out is NULL, n is 0x3fffffff or more, or size is below
// PL_BASE64_ENCODE_LEN(n). url_safe picks the "-_" alphabet padded with ','.
int str_base64_encode_imp(const void *data, size_t n, char *out, size_t size, int url_safe);
int str_base64_encode(const void *data, size_t n, char *out, size_t size);
int str_base64_encode_url(const void *data, size_t n, char *out, size_t size);
// New allocations of PL_BASE64_ENCODE_LEN(n) bytes (os_free); NULL on failure.
char *str_base64_encode_alloc(const void *data, size_t n);
char *str_base64_encode_url_alloc(const void *data, size_t n);
// The characters of a text (not its NUL) encoded into out; on failure out is
// empty (and the failure logged). Returns out.
char *str_base64_encode_buf_imp(const char *text, char *out, size_t size, int url_safe);
char *str_base64_encode_buf(const char *text, char *out, size_t size);
char *str_base64_encode_url_buf(const char *text, char *out, size_t size);
// Appends the standard Base64 of a text to out, group by group; 0, or -1 when
// it does not fit (out keeps its old text).
int str_base64_encode_s(const char *text, char *out, size_t size);
// Decodes either alphabet up to the end, '=' or ','; the byte count, or -1 on
// a character outside both alphabets, a NULL out or a full out.
int str_base64_decode(const char *text, void *out, size_t size);
// New block holding the decoded bytes (os_free), *len set; NULL on error.
void *str_base64_decode_alloc(const char *text, size_t *len);
// Decodes into out (no NUL is added); on failure logs it. Returns out.
void *str_base64_decode_buf(const char *text, void *out, size_t size);

// ---- percent encoding ----
// Escape sets.
enum : int {
  STR_ESCAPE_URI = 0,
  STR_ESCAPE_ARGS = 1,
  STR_ESCAPE_URI_COMPONENT = 2,
  STR_ESCAPE_HTML = 3,
  STR_ESCAPE_REFRESH = 4,
  STR_ESCAPE_MEMCACHED = 5,
  STR_ESCAPE_MAIL_AUTH = 6,
};
// Unescape flags.
enum : int {
  STR_UNESCAPE_URI = 1,       // stops at a literal or encoded '?'
  STR_UNESCAPE_ARGS = 2,      // no stop
  STR_UNESCAPE_REDIRECT = 4,  // stops at a literal or encoded '?'
};

// With out NULL: the size of the escaped form of n bytes, its NUL included.
// Else writes the escaped form and its NUL and returns the address of that
// NUL. A type outside the table escapes as type 0.
uintptr_t str_escape_uri_type(char *out, const void *data, size_t n, int type);
// Type 1 into out; 0, or -1 (logged, out empty) when size is too small.
int str_escape_url_args(const char *text, char *out, size_t size);
char *str_escape_url_args_alloc(const char *text);  // exact size; os_free
// Decodes n bytes from *src into *dst, advancing both; the output always ends
// with a NUL. '+' stays '+'.
void str_unescape_uri_type(char **dst, const char **src, size_t n, int flags);
// Decode with flags 1 / 2; -1 (logged) when size < strlen(text) + 1, else 0.
int str_unescape_uri(const char *text, char *out, size_t size);
int str_unescape_url_args(const char *text, char *out, size_t size);
