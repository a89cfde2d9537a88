// Shared pieces of the "mbedtls" Lua module: the per-state base object
// (entropy, random generator, DTLS cookies) and the submodule openers.
#pragma once
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/ssl_cookie.h>

#include "liblue/lualib/lua_api.h"

#define LUAMBEDTLS_SRC "src/lib/liblue2/luambedtls/"

struct luambedtls_base_t {
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  mbedtls_ssl_cookie_ctx cookie;
};

// The state's base object, made on first use; pushed on the stack and returned.
luambedtls_base_t *luambedtls_base(lua_State *L);

// A byte range of argument `arg` from start (arg + 1, default 1) and count
// (arg + 2, default the rest); outside the string is "value out of range".
const char *luambedtls_range(lua_State *L, int arg, size_t *len);

// Raises "unexpected error %d (%s) at <file>:<line>" for a setup failure.
[[noreturn]] void luambedtls_unexpected(lua_State *L, int err, const char *file, int line);

extern "C" {
int luaopen_mbedtls(lua_State *L);
int luaopen_mbedtls_md(lua_State *L);
int luaopen_mbedtls_base64(lua_State *L);
int luaopen_mbedtls_ssl(lua_State *L);
}
