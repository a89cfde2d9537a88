// The MD5 digest: incremental and one-call forms, lower-case hexadecimal
// text, whole files, and the running context as text.
#pragma once
#include <cstddef>
#include <cstdint>

struct md5_ctx_t {
  uint32_t state[4];   // A, B, C, D
  uint32_t count[2];   // bit count, low then high
  uint8_t buffer[64];
};

void md5_init(md5_ctx_t *ctx);
void md5_update(md5_ctx_t *ctx, const void *data, size_t len);
void md5_final(md5_ctx_t *ctx, uint8_t out[16]);  // clears the context
void md5_buf(const void *data, size_t len, uint8_t out[16]);
// The hex digest of text's bytes into out (33 bytes); "" for an empty text.
char *md5_str_hex(const char *text, char out[33]);
int md5_file(const char *path, uint8_t out[16]);
int md5_file_hex(const char *path, char out[33]);  // out "" on failure
// 70 "%x" fields: the state words, the count words, the buffer bytes.
void md5_ctx_save(const md5_ctx_t *ctx, char *out, size_t size);
int md5_ctx_load(md5_ctx_t *ctx, const char *text);
