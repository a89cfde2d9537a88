// The SM3 digest: incremental and one-call forms and the running context as
// text.
#pragma once
#include <cstddef>
#include <cstdint>

struct sm3_ctx_t {
  uint32_t count[2];   // byte count, low then high
  uint32_t state[8];
  uint8_t buffer[64];
};

void sm3_init(sm3_ctx_t *ctx);
void sm3_update(sm3_ctx_t *ctx, const void *data, size_t len);
void sm3_final(sm3_ctx_t *ctx, uint8_t out[32]);
void sm3_buf(const void *data, size_t len, uint8_t out[32]);
// 74 "%x" fields: the count words, the state words, the buffer bytes.
void sm3_ctx_save(const sm3_ctx_t *ctx, char *out, size_t size);
int sm3_ctx_load(sm3_ctx_t *ctx, const char *text);
