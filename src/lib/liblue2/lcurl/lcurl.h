// The Lua modules "lcurl" (raises its errors) and "lcurl.safe" (returns nil
// and the error object instead), and the library's clean-up at a run's end.
#pragma once
#include "liblue/lualib/lua_api.h"

extern "C" {
int luaopen_lcurl(lua_State *L);
int luaopen_lcurl_safe(lua_State *L);
}
// Releases the transfer library's global state when a run ends (the next
// module open sets it up again).
void lcurl_cleanup();
