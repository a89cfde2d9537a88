// The program's own function tables merged into every Lua state: the os
// extensions, the str string services, the mlog logger calls and speed meters.
#pragma once
#include "liblue/lualib/lua_api.h"

// Each table ends with a null row; the row order is the script interface's.
extern const luaL_Reg lue_os_ex_regs[];
extern const luaL_Reg lue_str_regs[];
extern const luaL_Reg lue_mlog_regs[];
extern const luaL_Reg lue_speed_regs[];
// The metatable of speed handles, made once per state before the tables.
void lue_speed_register_type(lua_State *L);

// The str functions that live in the encoding and digest file.
int lue_str_md5(lua_State *L);
int lue_str_sm3(lua_State *L);
int lue_str_cipher_encode(lua_State *L);
int lue_str_cipher_decode(lua_State *L);
int lue_str_base64_encode(lua_State *L);
int lue_str_base64_decode(lua_State *L);
int lue_str_url_args_encode(lua_State *L);
int lue_str_hex_encode(lua_State *L);
int lue_str_hex_decode(lua_State *L);
