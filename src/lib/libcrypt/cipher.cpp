// The cipher wrapper: the type table, contexts with their key-schedule
// areas, block-wise ECB over whole buffers, PKCS#7 padding, SM4 in CBC mode.
#include "libcrypt/cipher.h"

#include <cstring>
#include <new>

#include "liblog/log2.h"
#include "libcrypt/aes.h"
#include "libcrypt/sm4.h"
#include "libpal/hash/rc4.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/pl_align.h"
#include "libpal/string/str_tools_ascii.h"

namespace {

// Puts AES in ECB mode, SM4 and RC4 behind one context: the table row fixes the size of the
// schedule area, and the context's type decides what that area is cast to. A caller creates a
// context, sets a key and then encrypts or decrypts; for the block ciphers one key call fills the
// schedules of both directions. The allocating forms add or remove padding around the same
// dispatch, while SM4 in CBC mode uses the schedules directly and keeps its chaining value in the
// caller's IV. Both lookups stop at the row with id 0, so 0 cannot serve as a cipher id.
constexpr cipher_type_t kTypes[] = {
    {CIPHER_AES_256_ECB, "aes_256_ecb", 16, 32, 488},
    {CIPHER_AES_128_ECB, "aes_128_ecb", 16, 16, 488},
    {CIPHER_SM4, "sm4", 16, 16, 264},
    {CIPHER_RC4, "rc4", 0, 16, 264},
    {0, nullptr, 0, 0, 0},
};

// The schedule areas: encryption then decryption, as the type table sizes them.
struct aes_sched_t {
  aes_key_t enc, dec;
};
struct sm4_sched_t {
  sm4_key_t enc, dec;
};
// cipher_init allocates by the table's numbers while the code casts to these structs, so the sizes
// must agree. An AES schedule is 60 * 4 + 4 = 244 bytes, twice that 488; an SM4 one is 132, twice
// that 264.
static_assert(sizeof(aes_sched_t) == 488 && sizeof(sm4_sched_t) == 264 && sizeof(rc4_ctx_t) == 264);

const cipher_type_t *row_of(int id) {
  for (const cipher_type_t *r = kTypes; r->id; r++)
    if (r->id == id) return r;
  return nullptr;
}

const cipher_type_t *row_by_name(const char *name) {
  if (name == nullptr) return nullptr;
  for (const cipher_type_t *r = kTypes; r->id; r++)
    if (qx_ascii::icmp(r->name, name) == 0) return r;
  return nullptr;
}

// Every whole block of len through fn (in and out may be the same).
template <typename F>
void blocks(const void *in, void *out, size_t len, F fn) {
  const auto *s = static_cast<const uint8_t *>(in);
  auto *d = static_cast<uint8_t *>(out);
  // With len 40, fn runs at offsets 0 and 16, and the last 8 bytes of out are left unwritten.
  for (size_t i = 0; i + 16 <= len; i += 16) fn(s + i, d + i);
}

void crypt(cipher_ctx_t *ctx, const void *in, void *out, size_t len, bool enc) {
  if (ctx == nullptr || in == nullptr || out == nullptr) return;
  switch (ctx->type) {
    case CIPHER_AES_256_ECB:
    case CIPHER_AES_128_ECB: {
      auto *k = static_cast<aes_sched_t *>(ctx->sched);
      if (enc) blocks(in, out, len, [k](const uint8_t *s, uint8_t *d) { aes_encrypt_block(&k->enc, s, d); });
      else blocks(in, out, len, [k](const uint8_t *s, uint8_t *d) { aes_decrypt_block(&k->dec, s, d); });
      break;
    }
    case CIPHER_SM4: {
      auto *k = static_cast<sm4_sched_t *>(ctx->sched);
      // SM4 runs the same block function both ways; only the order of the round keys differs.
      const sm4_key_t *key = enc ? &k->enc : &k->dec;
      blocks(in, out, len, [key](const uint8_t *s, uint8_t *d) { sm4_crypt_block(key, s, d); });
      break;
    }
    case CIPHER_RC4:
      // RC4 XORs a keystream onto the data, so enc plays no part and len need not be a multiple of
      // anything.
      rc4_crypt(static_cast<rc4_ctx_t *>(ctx->sched), in, out, len);
      break;
  }
}

// RC4's block size of 0 would cause a division by zero in the padded forms, so they pad it to 16
// as well: 5 bytes become 16.
int pad_block(const cipher_ctx_t *ctx) { return ctx->row->block_size ? ctx->row->block_size : 16; }

void assert_failed(const char *expr) {
  log2_printf(NULL, LOG_LV_ERR, "tag", __FILE__, __LINE__, "decipher_alloc", "expr[%s]: assert failed\n", expr);
}

}  // namespace

// The context comes back without a key, so cipher_set_key must follow before any data; the caller
// releases it with cipher_free.
cipher_ctx_t *cipher_init(int type_id) {
  const cipher_type_t *row = row_of(type_id);
  if (row == nullptr) return nullptr;
  auto *ctx = static_cast<cipher_ctx_t *>(os_malloc0(sizeof(cipher_ctx_t)));
  if (ctx == nullptr) return nullptr;
  ctx->sched = os_malloc0_align((size_t)row->sched_size, 4);
  if (ctx->sched == nullptr) {
    os_free(ctx);
    return nullptr;
  }
  ctx->type = type_id;
  ctx->row = row;
  return ctx;
}

cipher_ctx_t *cipher_init_by_name(const char *name) {
  const cipher_type_t *row = row_by_name(name);
  return row ? cipher_init(row->id) : nullptr;
}

void cipher_free(cipher_ctx_t *ctx) {
  if (ctx == nullptr) return;
  if (ctx->sched) memset(ctx->sched, 0, (size_t)ctx->row->sched_size);  // no key material left in freed memory
  // The area came from the aligned allocator and goes back through its counterpart, before ctx,
  // which holds the pointer to it.
  os_free_align(ctx->sched);
  os_free(ctx);
}

// No key length is passed: the buffer must hold the row's key_len bytes, 32 for AES-256 and 16 for
// the others.
int cipher_set_key(cipher_ctx_t *ctx, const void *key) {
  if (ctx == nullptr || key == nullptr) return -1;
  switch (ctx->type) {
    case CIPHER_AES_256_ECB:
    case CIPHER_AES_128_ECB: {
      auto *k = static_cast<aes_sched_t *>(ctx->sched);
      int bits = ctx->row->key_len * 8;
      if (aes_encrypt_key(key, bits, &k->enc) != 0 || aes_decrypt_key(key, bits, &k->dec) != 0) return -1;
      return 0;
    }
    case CIPHER_SM4: {
      auto *k = static_cast<sm4_sched_t *>(ctx->sched);
      sm4_set_key(static_cast<const uint8_t *>(key), &k->enc, &k->dec);
      return 0;
    }
    case CIPHER_RC4:
      rc4_set_key(static_cast<rc4_ctx_t *>(ctx->sched), key, 16);
      return 0;
    default:
      return -1;
  }
}

void cipher_encrypt(cipher_ctx_t *ctx, const void *in, void *out, size_t len) { crypt(ctx, in, out, len, true); }
void cipher_decrypt(cipher_ctx_t *ctx, const void *in, void *out, size_t len) { crypt(ctx, in, out, len, false); }

void *encipher_alloc(cipher_ctx_t *ctx, const void *in, size_t len, size_t *outlen) {
  if (ctx == nullptr || in == nullptr || len == 0) return nullptr;
  size_t bs = (size_t)pad_block(ctx);
  // With bs 16, 20 bytes become 32, ending in twelve bytes of 12; 16 bytes also become 32, ending
  // in sixteen bytes of 16.
  size_t n = (len / bs + 1) * bs;  // a multiple of bs gets a whole block of padding
  // Padding a copy leaves the caller's input unchanged.
  auto *work = static_cast<uint8_t *>(os_malloc(n));
  if (work == nullptr) return nullptr;
  memcpy(work, in, len);
  memset(work + len, (int)(n - len), n - len);
  auto *out = static_cast<uint8_t *>(os_malloc(n));
  if (out) {
    cipher_encrypt(ctx, work, out, n);
    if (outlen) *outlen = n;
  }
  os_free(work);
  return out;
}

void *decipher_alloc(cipher_ctx_t *ctx, const void *in, size_t len, size_t *outlen) {
  // Cleared first, so that each failing return leaves a length of 0.
  if (outlen) *outlen = 0;
  if (ctx == nullptr || in == nullptr) return nullptr;
  size_t bs = (size_t)pad_block(ctx);
  if (len == 0 || len % bs != 0) {
    assert_failed("pl_is_align(ilen, bs)");
    return nullptr;
  }
  auto *out = static_cast<uint8_t *>(os_malloc(len));
  if (out == nullptr) return nullptr;
  cipher_decrypt(ctx, in, out, len);
  // Without outlen the padding is not looked at, and the buffer holds all len decrypted bytes.
  if (outlen) {
    size_t pad = out[len - 1];
    // The limit also keeps the subtraction below from wrapping, as len is at least bs here. For
    // len 32, a last byte of 12 gives 20, while 17 is refused.
    if (pad > bs) {
      assert_failed("last_bs<=bs");
      os_free(out);
      return nullptr;
    }
    *outlen = len - pad;  // a last byte of 0 removes nothing; the other pad bytes are not checked
  }
  return out;
}

const char *cipher_type_name(int type_id) {
  const cipher_type_t *r = row_of(type_id);
  return r ? r->name : "";
}

int cipher_block_size(int type_id) {
  const cipher_type_t *r = row_of(type_id);
  // RC4 also yields 0, so this result alone does not tell it from an unknown id.
  return r ? r->block_size : 0;
}

int cipher_block_size_by_name(const char *name) {
  const cipher_type_t *r = row_by_name(name);
  return r ? r->block_size : 0;
}

// Because iv ends as the last ciphertext block, successive calls with whole-block lengths continue
// one chain. A tail shorter than 16 bytes is neither written nor chained.
void sm4_cbc(cipher_ctx_t *ctx, int mode, size_t len, uint8_t iv[16], const uint8_t *in, uint8_t *out) {
  if (ctx == nullptr || ctx->type != CIPHER_SM4 || iv == nullptr || in == nullptr || out == nullptr) return;
  auto *k = static_cast<sm4_sched_t *>(ctx->sched);
  for (size_t i = 0; i + 16 <= len; i += 16) {
    uint8_t block[16];
    if (mode == 1) {
      for (int j = 0; j < 16; j++) block[j] = in[i + j] ^ iv[j];
      sm4_crypt_block(&k->enc, block, out + i);
      memcpy(iv, out + i, 16);
    } else {
      memcpy(block, in + i, 16);  // in may be out
      sm4_crypt_block(&k->dec, block, out + i);
      for (int j = 0; j < 16; j++) out[i + j] ^= iv[j];
      // The next block needs this ciphertext, which out may already have overwritten, so it comes
      // from the saved copy.
      memcpy(iv, block, 16);
    }
  }
}
