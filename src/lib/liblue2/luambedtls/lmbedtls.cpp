// The root of the "mbedtls" module: its three submodules, the per-state base
// object and the helpers the submodules share.
#include <mbedtls/error.h>

#include "liblue2/luambedtls/luambedtls.h"

namespace {

// One base object per Lua state holds the entropy source, the random generator and the cookie
// context. luambedtls_base makes it when a submodule first asks and finds it again through the
// address of this key, whose value does not matter. luambedtls_range and luambedtls_unexpected
// give the submodules common argument checks and setup errors. luaopen_mbedtls loads the
// submodules into one table and needs no base object itself.
const char kBaseKey = 0;  // registry key of the base object

int base_gc(lua_State *L) {
  auto *b = (luambedtls_base_t *)lua_touserdata(L, 1);
  mbedtls_ssl_cookie_free(&b->cookie);
  mbedtls_ctr_drbg_free(&b->drbg);
  mbedtls_entropy_free(&b->entropy);
  return 0;
}

}  // namespace

void luambedtls_unexpected(lua_State *L, int err, const char *file, int line) {
  char text[160];
  mbedtls_strerror(err, text, sizeof text);
  luaL_error(L, "unexpected error %d (%s) at " LUAMBEDTLS_SRC "%s:%d", err, text, file, line);
  __builtin_unreachable();
}

luambedtls_base_t *luambedtls_base(lua_State *L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kBaseKey) == LUA_TUSERDATA) return (luambedtls_base_t *)lua_touserdata(L, -1);
  lua_pop(L, 1);
  auto *b = (luambedtls_base_t *)lua_newuserdatauv(L, sizeof(luambedtls_base_t), 0);
  // The entropy module polls the platform source (getrandom); the generator
  // is seeded from it and reseeds itself.
  mbedtls_entropy_init(&b->entropy);
  // All three parts are initialised before the metatable is set, so base_gc can free them even
  // when seeding fails below.
  mbedtls_ctr_drbg_init(&b->drbg);
  mbedtls_ssl_cookie_init(&b->cookie);
  if (luaL_newmetatable(L, "mbedtls.ssl.base")) {
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pushcfunction(L, base_gc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  static const unsigned char kPers[] = "lua-mbedtls";
  int rc = mbedtls_ctr_drbg_seed(&b->drbg, mbedtls_entropy_func, &b->entropy, kPers, sizeof kPers - 1);
  if (rc != 0) luambedtls_unexpected(L, rc, "ssl", __LINE__);
  rc = mbedtls_ssl_cookie_setup(&b->cookie, mbedtls_ctr_drbg_random, &b->drbg);
  if (rc != 0) luambedtls_unexpected(L, rc, "ssl", __LINE__);
  // Stored after both setups succeed, so a failure leaves nothing cached and the next call starts
  // afresh. The copy is consumed, and the object stays on the stack for the caller.
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kBaseKey);
  return b;
}

// For 10 bytes and start 4 the rest is 7 and the result points at the fourth byte. Start 11 is
// allowed and leaves 0 bytes. The pointer holds as long as the string stays on the stack.
const char *luambedtls_range(lua_State *L, int arg, size_t *len) {
  size_t n;
  const char *s = luaL_checklstring(L, arg, &n);
  lua_Integer start = luaL_optinteger(L, arg + 1, 1);
  luaL_argcheck(L, start >= 1 && (lua_Unsigned)start <= n + 1, arg + 1, "value out of range");
  lua_Integer rest = (lua_Integer)(n - (size_t)(start - 1));
  lua_Integer count = luaL_optinteger(L, arg + 2, rest);
  luaL_argcheck(L, count >= 0 && count <= rest, arg + 2, "value out of range");
  *len = (size_t)count;
  return s + start - 1;
}

extern "C" int luaopen_mbedtls(lua_State *L) {
  lua_newtable(L);
  static const luaL_Reg kSubs[] = {{"mbedtls.base64", luaopen_mbedtls_base64},
                                   {"mbedtls.md", luaopen_mbedtls_md},
                                   {"mbedtls.ssl", luaopen_mbedtls_ssl}};
  for (const luaL_Reg &m : kSubs) {
    luaL_requiref(L, m.name, m.func, 0);
    // Skips the 8 characters of the prefix, so "mbedtls.md" is stored as "md".
    lua_setfield(L, -2, m.name + sizeof "mbedtls." - 1);
  }
  lua_pushliteral(L, "lua-mbedtls");
  lua_setfield(L, -2, "_NAME");
  lua_pushliteral(L, "0.2.2");
  lua_setfield(L, -2, "_VERSION");
  return 1;
}
