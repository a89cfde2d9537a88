// The str table's digests, ciphers and encodings: MD5 and SM3 in hex, the
// named block and stream ciphers under a hex key, Base64, URL arguments, hex.
#include <cstring>

#include "libcrypt/cipher.h"
#include "liblue/lua_tables.h"
#include "libpal/hash/md5.h"
#include "libpal/hash/sm3.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_hex.h"
#include "libpal/string/str_enc.h"

namespace {

constexpr size_t kKeySize = 32;

int hex_digit(char c) { return str_hex_val(c); }

// Lower-case hex of n bytes as a new Lua string.
void push_hex(lua_State *L, const void *data, size_t n) {
  luaL_Buffer b;
  char *p = luaL_buffinitsize(L, &b, 2 * n + 1);
  str_hex_encode(data, (int)n, p, 2 * n + 1);
  luaL_pushresultsize(&b, 2 * n);
}

// The key bytes of a hex text into a zeroed 32-byte key. A text of odd
// length or of more than 64 digits gives nothing; decoding stops at the
// first non-digit. True only when the whole (non-empty) text decoded.
bool key_from_hex(const char *text, unsigned char key[kKeySize]) {
  memset(key, 0, kKeySize);
  size_t n = strlen(text);
  if (n == 0 || n % 2 != 0 || n > 2 * kKeySize) return false;
  for (size_t i = 0; i < n; i += 2) {
    int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    key[i / 2] = (unsigned char)(hi << 4 | lo);
  }
  return true;
}

// A context keyed from the arguments, or null (no result) for an unknown
// name, or, when encrypting, a key text that does not decode whole.
cipher_ctx_t *keyed_ctx(lua_State *L, bool encrypt) {
  const char *name = luaL_checkstring(L, 1);
  const char *hexkey = luaL_checkstring(L, 2);
  luaL_checkstring(L, 3);
  unsigned char key[kKeySize];
  bool whole = key_from_hex(hexkey, key);
  if (encrypt && !whole) return nullptr;
  cipher_ctx_t *ctx = cipher_init_by_name(name);
  if (ctx != nullptr) cipher_set_key(ctx, key);
  memset(key, 0, sizeof key);
  return ctx;
}

// Pushes n bytes from a new block and frees it (an empty string for none).
void push_block(lua_State *L, void *block, size_t n) {
  lua_pushlstring(L, block ? static_cast<const char *>(block) : "", block ? n : 0);
  os_free(block);
}

}  // namespace

int lue_str_md5(lua_State *L) {
  size_t n;
  const char *s = luaL_checklstring(L, 1, &n);
  uint8_t d[16];
  md5_buf(s, n, d);
  push_hex(L, d, sizeof d);
  return 1;
}

int lue_str_sm3(lua_State *L) {
  size_t n;
  const char *s = luaL_checklstring(L, 1, &n);
  uint8_t d[32];
  sm3_buf(s, n, d);
  push_hex(L, d, sizeof d);
  return 1;
}

int lue_str_cipher_encode(lua_State *L) {
  cipher_ctx_t *ctx = keyed_ctx(L, true);
  if (ctx == nullptr) return 0;
  size_t n;
  const char *data = lua_tolstring(L, 3, &n);
  size_t out_len = 0;
  void *out;
  if (n == 0) {
    // Empty data is one whole block of padding, encrypted.
    int bs = ctx->row->block_size ? ctx->row->block_size : 16;
    unsigned char pad[64];
    memset(pad, bs, (size_t)bs);
    out = os_malloc((size_t)bs);
    if (out != nullptr) {
      cipher_encrypt(ctx, pad, out, (size_t)bs);
      out_len = (size_t)bs;
    }
  } else {
    out = encipher_alloc(ctx, data, n, &out_len);
  }
  cipher_free(ctx);
  push_block(L, out, out_len);
  return 1;
}

int lue_str_cipher_decode(lua_State *L) {
  cipher_ctx_t *ctx = keyed_ctx(L, false);
  if (ctx == nullptr) return 0;
  size_t n;
  const char *data = lua_tolstring(L, 3, &n);
  size_t out_len = 0;
  void *out = n > 0 ? decipher_alloc(ctx, data, n, &out_len) : nullptr;
  cipher_free(ctx);
  push_block(L, out, out_len);
  return 1;
}

int lue_str_base64_encode(lua_State *L) {
  size_t n;
  const char *s = luaL_checklstring(L, 1, &n);
  size_t size = PL_BASE64_ENCODE_LEN(n);
  luaL_Buffer b;
  char *p = luaL_buffinitsize(L, &b, size);
  int len = str_base64_encode(s, n, p, size);
  luaL_pushresultsize(&b, len > 0 ? (size_t)len : 0);
  return 1;
}

int lue_str_base64_decode(lua_State *L) {
  size_t n;
  const char *s = luaL_checklstring(L, 1, &n);
  luaL_Buffer b;
  char *p = luaL_buffinitsize(L, &b, n / 4 * 3 + 3);
  int len = n == 0 ? 0 : str_base64_decode(s, p, n / 4 * 3 + 3);
  if (len < 0) return 0;
  luaL_pushresultsize(&b, (size_t)len);
  return 1;
}

int lue_str_url_args_encode(lua_State *L) {
  const char *s = luaL_checkstring(L, 1);
  char *out = str_escape_url_args_alloc(s);
  push_block(L, out, out ? strlen(out) : 0);
  return 1;
}

int lue_str_hex_encode(lua_State *L) {
  size_t n;
  const char *s = luaL_checklstring(L, 1, &n);
  push_hex(L, s, n);
  return 1;
}

// The bytes of a hex text; no value at all for an odd length or a non-digit.
int lue_str_hex_decode(lua_State *L) {
  const char *s = luaL_checkstring(L, 1);
  size_t n = strlen(s);
  if (n % 2 != 0) return 0;
  luaL_Buffer b;
  char *p = luaL_buffinitsize(L, &b, n / 2);
  if (str_hex_decode(s, 0, p, n / 2) < 0) return 0;
  luaL_pushresultsize(&b, n / 2);
  return 1;
}
