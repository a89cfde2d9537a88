// Helpers shared by the URL files: a bounded text builder over a caller's
// buffer and the in-place masking of secret query values.
#pragma once
#include <cstddef>

// Appends into buf (size bytes with the NUL). The first piece that does not
// fit stops all later ones; finish() then empties buf and returns false.
class url_text_t {
 public:
  url_text_t(char *buf, size_t size);
  url_text_t &add(const char *text);
  url_text_t &add(const char *text, size_t n);
  url_text_t &addf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  url_text_t &host(const char *host);  // an IPv6 literal in brackets
  bool finish();
  bool ok() const { return ok_; }
  size_t length() const { return len_; }

 private:
  char *buf_;
  size_t size_;
  size_t len_ = 0;
  bool ok_ = true;
};

// The non-empty values of the query keys alg and key replaced by "_" in place
// (never longer, so it cannot fail).
void url_mask_query_secrets(char *url);
// True for a key whose value must not appear in messages (alg, key, pwd, passwd).
bool url_is_secret_key(const char *key);
// Copies src into dst (size bytes with the NUL); false with dst emptied when
// it does not fit. Silent: URL texts may hold passwords, so the caller says
// what failed without quoting the text.
bool url_copy(char *dst, size_t size, const char *src);
