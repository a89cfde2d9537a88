// "mbedtls.md": one-shot digests and HMACs by mbed TLS digest name, as
// lower-case hex or raw bytes.
#include <mbedtls/md.h>

#include "liblue2/luambedtls/luambedtls.h"

namespace {

// A digest name is looked up, the hash or HMAC is computed in one call into a stack buffer sized
// for the largest digest, and push_digest turns it into the Lua result, raw or as hex.
const mbedtls_md_info_t *check_md(lua_State *L, int arg) {
  const mbedtls_md_info_t *md = mbedtls_md_info_from_string(luaL_checkstring(L, arg));
  luaL_argcheck(L, md != nullptr, arg, "invalid value");
  return md;
}

int push_digest(lua_State *L, const unsigned char *d, size_t n, bool raw) {
  if (raw) {
    lua_pushlstring(L, (const char *)d, n);
    return 1;
  }
  static const char kHex[] = "0123456789abcdef";
  char hex[2 * MBEDTLS_MD_MAX_SIZE];
  for (size_t i = 0; i < n; i++) {
    // The high half comes first: byte 0xa7 gives "a7".
    hex[2 * i] = kHex[d[i] >> 4];
    hex[2 * i + 1] = kHex[d[i] & 15];
  }
  // For the largest digest the buffer has no room for a NUL and needs none, as the length is
  // passed.
  lua_pushlstring(L, hex, 2 * n);
  return 1;
}

int md_hash(lua_State *L) {
  const mbedtls_md_info_t *md = check_md(L, 1);
  size_t len;
  const char *data = luaL_checklstring(L, 2, &len);
  unsigned char out[MBEDTLS_MD_MAX_SIZE];
  int rc = mbedtls_md(md, (const unsigned char *)data, len, out);
  if (rc != 0) luambedtls_unexpected(L, rc, "md", __LINE__);
  // A missing third argument counts as false and gives hex.
  return push_digest(L, out, mbedtls_md_get_size(md), lua_toboolean(L, 3));
}

int md_hmac(lua_State *L) {
  const mbedtls_md_info_t *md = check_md(L, 1);
  size_t klen, len;
  const char *key = luaL_checklstring(L, 2, &klen);
  const char *data = luaL_checklstring(L, 3, &len);
  unsigned char out[MBEDTLS_MD_MAX_SIZE];
  // Key and data go in with their lengths, so zero bytes in either count as data.
  int rc = mbedtls_md_hmac(md, (const unsigned char *)key, klen, (const unsigned char *)data, len, out);
  if (rc != 0) luambedtls_unexpected(L, rc, "md", __LINE__);
  return push_digest(L, out, mbedtls_md_get_size(md), lua_toboolean(L, 4));
}

}  // namespace

extern "C" int luaopen_mbedtls_md(lua_State *L) {
  static const luaL_Reg kFuncs[] = {{"hash", md_hash}, {"hmac", md_hmac}, {nullptr, nullptr}};
  luaL_newlib(L, kFuncs);
  return 1;
}
