// The "lsqlcipher" Lua module (databases over SQLCipher, with key and rekey)
// and the clean-up of the cipher library's global state when a run ends.
#pragma once
#include "liblue/lualib/lua_api.h"

extern "C" {
int luaopen_lsqlcipher(lua_State *L);
// Shuts SQLite's global state down (SQLCipher has no shutdown of its own; its
// cipher state goes with the library's); returns the result code.
int lsqlcipher_cleanup(void);
}
