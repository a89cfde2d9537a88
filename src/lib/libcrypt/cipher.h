// The symmetric-cipher wrapper: AES-256 and AES-128 in ECB mode, SM4 in ECB
// mode and RC4, chosen by name, with PKCS#7-padded whole-buffer forms.
// Nothing here is a modern authenticated mode: the formats stay for the
// data that already uses them.
// Uses: libpal (RC4, memory, ASCII case), liblog (the log call). Failures
// are null or -1 with a log line; unit tests live in tests/unit/libcrypt/.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int { CIPHER_AES_256_ECB = 1, CIPHER_AES_128_ECB = 2, CIPHER_RC4 = 3, CIPHER_SM4 = 4 };

struct cipher_type_t {
  int id;
  const char *name;
  int block_size;   // 0 for the stream cipher
  int key_len;
  int sched_size;   // bytes of the key-schedule area
};

struct cipher_ctx_t {
  int type;
  void *sched;  // key-schedule area, 4-byte aligned
  const cipher_type_t *row;
};

cipher_ctx_t *cipher_init(int type_id);
cipher_ctx_t *cipher_init_by_name(const char *name);  // case ignored
void cipher_free(cipher_ctx_t *ctx);
// Schedules from the first key_len bytes of key; 0 or -1.
int cipher_set_key(cipher_ctx_t *ctx, const void *key);
// RC4 over the whole buffer; the block ciphers over len / block size whole
// blocks, each on its own. out may equal in.
void cipher_encrypt(cipher_ctx_t *ctx, const void *in, void *out, size_t len);
void cipher_decrypt(cipher_ctx_t *ctx, const void *in, void *out, size_t len);
// New buffers (os_free) or null: padded encryption, and decryption with the
// pad count of the last byte removed when outlen is wanted.
void *encipher_alloc(cipher_ctx_t *ctx, const void *in, size_t len, size_t *outlen);
void *decipher_alloc(cipher_ctx_t *ctx, const void *in, size_t len, size_t *outlen);

const char *cipher_type_name(int type_id);  // "" when unknown
int cipher_block_size(int type_id);         // 0 when unknown
int cipher_block_size_by_name(const char *name);

// SM4 in CBC mode over len bytes with a 16-byte IV updated in place; mode 1
// encrypts, any other value decrypts.
void sm4_cbc(cipher_ctx_t *ctx, int mode, size_t len, uint8_t iv[16], const uint8_t *in, uint8_t *out);
