// "mbedtls.base64": Base64 encoding and decoding of a byte range of a string.
#include <mbedtls/base64.h>

#include "liblue2/luambedtls/luambedtls.h"

namespace {

// Both directions call mbed TLS twice on the bytes that luambedtls_range picks, first without an
// output buffer to learn the size and then into a Lua buffer of at least that size, cut to the
// length the second call reports.
int b64_encode(lua_State *L) {
  size_t len, olen = 0;
  const char *s = luambedtls_range(L, 1, &len);
  mbedtls_base64_encode(nullptr, 0, &olen, (const unsigned char *)s, len);  // size needed, with the NUL
  luaL_Buffer b;
  unsigned char *out = (unsigned char *)luaL_buffinitsize(L, &b, olen);
  // For "ABC" the first call gives 5 and this one lowers olen to 4, leaving out the NUL.
  int rc = mbedtls_base64_encode(out, olen, &olen, (const unsigned char *)s, len);
  if (rc != 0) luambedtls_unexpected(L, rc, "base64", __LINE__);
  luaL_pushresultsize(&b, olen);
  return 1;
}

int b64_decode(lua_State *L) {
  size_t len, olen = 0;
  const char *s = luambedtls_range(L, 1, &len);
  // Without an output buffer good text is answered with buffer-too-small, so just the bad
  // character code is refused here. For "QUJD" olen becomes 3.
  int rc = mbedtls_base64_decode(nullptr, 0, &olen, (const unsigned char *)s, len);
  luaL_argcheck(L, rc != MBEDTLS_ERR_BASE64_INVALID_CHARACTER, 1, "invalid value");
  luaL_Buffer b;
  unsigned char *out = (unsigned char *)luaL_buffinitsize(L, &b, olen + 1);
  rc = mbedtls_base64_decode(out, olen + 1, &olen, (const unsigned char *)s, len);
  luaL_argcheck(L, rc == 0, 1, "invalid value");
  luaL_pushresultsize(&b, olen);
  return 1;
}

}  // namespace

extern "C" int luaopen_mbedtls_base64(lua_State *L) {
  static const luaL_Reg kFuncs[] = {{"encode", b64_encode}, {"decode", b64_decode}, {nullptr, nullptr}};
  luaL_newlib(L, kFuncs);
  return 1;
}
