// The boundary between Lua and the program's C++ code: a C function entered
// from Lua lets no C++ exception run into Lua's frames. A failure (in this
// code only an allocation failure) becomes a Lua error raised after the
// handler has finished, so no exception is left half-handled.
#pragma once
#include "liblue/lualib/lua_api.h"

template <lua_CFunction F>
int lua_guarded(lua_State *L) {
  try {
    return F(L);
  } catch (...) {
  }
  lua_pushliteral(L, "not enough memory");
  return lua_error(L);
}
