// The opener of the "struct" Lua module (pack, unpack and size of binary
// records described by a format text).
#pragma once
#include "liblue/lualib/lua_api.h"

extern "C" int luaopen_struct(lua_State *L);
