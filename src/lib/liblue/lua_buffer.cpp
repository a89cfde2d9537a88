// The "buffer" module: mutable byte buffers as full userdata that scripts fill,
// copy and read; positions are 1-based, negative ones count from the end.
#include <climits>
#include <cstring>

#include "liblue/lualib/lua_api.h"

namespace {

// A negative position counts from the end; one before the start becomes 0.
lua_Integer posrelat(lua_Integer p, size_t len) {
  if (p >= 0) return p;
  if ((size_t)-(p + 1) >= len) return 0;  // len + p + 1 < 1, written without overflow
  return (lua_Integer)len + p + 1;
}

// The bytes of a data argument: a string or a full userdata. A light
// userdata (its extent is unknown) and any other value are no data.
const unsigned char *data_arg(lua_State *L, int arg, size_t *len) {
  switch (lua_type(L, arg)) {
    case LUA_TSTRING:
      return (const unsigned char *)lua_tolstring(L, arg, len);
    case LUA_TUSERDATA:
      *len = lua_rawlen(L, arg);
      return (const unsigned char *)lua_touserdata(L, arg);
    default:
      *len = 0;
      return nullptr;
  }
}

// The buffer argument must be a full userdata; a light one is refused, never
// dereferenced.
unsigned char *check_buffer(lua_State *L, int arg, size_t *len) {
  luaL_argexpected(L, lua_type(L, arg) == LUA_TUSERDATA, arg, "buffer");
  *len = lua_rawlen(L, arg);
  return (unsigned char *)lua_touserdata(L, arg);
}

// Resolves i .. j (defaults i0, j0) to a range within 1 .. len; false when empty.
bool range_arg(lua_State *L, int ai, lua_Integer i0, int aj, lua_Integer j0, size_t len, size_t *from, size_t *to) {
  lua_Integer i = posrelat(luaL_optinteger(L, ai, i0), len);
  lua_Integer j = posrelat(luaL_optinteger(L, aj, j0), len);
  if (i < 1) i = 1;
  if (j > (lua_Integer)len) j = (lua_Integer)len;
  if (i > j) return false;
  *from = (size_t)i;
  *to = (size_t)j;
  return true;
}

int push_nil(lua_State *L) {
  lua_pushnil(L);
  return 1;
}

int b_new(lua_State *L) {
  if (lua_isinteger(L, 1)) {
    lua_Integer n = lua_tointeger(L, 1);
    if (n <= 0) return push_nil(L);
    lua_newuserdatauv(L, (size_t)n, 1);
    return 1;
  }
  if (lua_type(L, 1) == LUA_TNUMBER) lua_tolstring(L, 1, nullptr);  // its string form is the data
  size_t len;
  const unsigned char *src = data_arg(L, 1, &len);
  if (src == nullptr || len == 0) return push_nil(L);
  void *b = lua_newuserdatauv(L, len, 1);
  memcpy(b, src, len);
  return 1;
}

int b_len(lua_State *L) {
  lua_pushinteger(L, (lua_Integer)lua_rawlen(L, 1));
  return 1;
}

int b_lighten(lua_State *L) {
  size_t len;
  lua_pushlightuserdata(L, check_buffer(L, 1, &len));
  return 1;
}

int b_tostring(lua_State *L) {
  if (lua_type(L, 1) != LUA_TUSERDATA) return push_nil(L);
  lua_pushlstring(L, (const char *)lua_touserdata(L, 1), lua_rawlen(L, 1));
  return 1;
}

int b_byte(lua_State *L) {
  size_t len, from, to;
  const unsigned char *b = check_buffer(L, 1, &len);
  lua_Integer i = luaL_optinteger(L, 2, 1);
  if (!range_arg(L, 2, 1, 3, i, len, &from, &to)) return 0;
  size_t n = to - from + 1;
  if (n >= (size_t)INT_MAX || !lua_checkstack(L, (int)n)) return luaL_error(L, "bytes interval too long");
  for (size_t k = from; k <= to; k++) lua_pushinteger(L, b[k - 1]);
  return (int)n;
}

int check_byte(lua_State *L, int arg) {
  lua_Integer v = luaL_checkinteger(L, arg);
  luaL_argcheck(L, v >= 0 && v <= 255, arg, "value out of range");
  return (int)v;
}

int b_byteset(lua_State *L) {
  size_t len;
  unsigned char *b = check_buffer(L, 1, &len);
  lua_Integer i = posrelat(luaL_optinteger(L, 2, 1), len);
  int nvals = lua_gettop(L) - 2;
  if (nvals <= 0 || i < 1 || (size_t)i > len || (size_t)nvals > len - (size_t)i + 1) return 0;
  for (int k = 0; k < nvals; k++) b[i - 1 + k] = (unsigned char)check_byte(L, 3 + k);
  return 0;
}

int b_memset(lua_State *L) {
  size_t len;
  unsigned char *b = check_buffer(L, 1, &len);
  memset(b, check_byte(L, 2), len);
  return 0;
}

int b_memcpy(lua_State *L) {
  size_t dlen, slen, from, to;
  unsigned char *dst = check_buffer(L, 1, &dlen);
  lua_Integer dpos = posrelat(luaL_optinteger(L, 2, 1), dlen);
  const unsigned char *src = data_arg(L, 3, &slen);
  if (!range_arg(L, 4, 1, 5, (lua_Integer)slen, slen, &from, &to) || src == nullptr) return 0;
  size_t n = to - from + 1;
  if (dpos < 1 || (size_t)dpos > dlen || n > dlen - (size_t)dpos + 1) return 0;
  memmove(dst + dpos - 1, src + from - 1, n);
  return 0;
}

int b_sub(lua_State *L) {
  size_t len, from, to;
  const unsigned char *b = check_buffer(L, 1, &len);
  if (!range_arg(L, 2, 1, 3, (lua_Integer)len, len, &from, &to))
    lua_pushliteral(L, "");
  else
    lua_pushlstring(L, (const char *)b + from - 1, to - from + 1);
  return 1;
}

const luaL_Reg kBufferFuncs[] = {
    {"new", b_new},       {"len", b_len},       {"lighten", b_lighten}, {"tostring", b_tostring}, {"byte", b_byte},
    {"byteset", b_byteset}, {"memset", b_memset}, {"memcpy", b_memcpy},   {"sub", b_sub},           {nullptr, nullptr},
};

}  // namespace

extern "C" int luaopen_buffer(lua_State *L) {
  luaL_newlib(L, kBufferFuncs);
  lua_pushliteral(L, "Lua buffer");
  lua_setfield(L, -2, "_NAME");
  lua_pushliteral(L, "0.2");
  lua_setfield(L, -2, "_VERSION");
  return 1;
}
