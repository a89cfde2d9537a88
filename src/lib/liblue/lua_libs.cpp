// The library opener of every Lua state: standard libraries, the native
// modules loaded at once, the system globals and the base scripts.
#include <cinttypes>
#include <cstdio>

#include "liblog/log2.h"
#include "liblue/luabox.h"
#include "liblue/lua_tables.h"
#include "liblue2/lsqlcipher/lsqlcipher.h"
#include "liblue2/struct/lua_struct.h"
#include "liblue2/lcurl/lcurl.h"
#include "libpal/os/posix/os_exe.h"
#include "libpal/os/posix/os_host.h"
#include "libpal/os/posix/os_thread.h"
#include "libpal/os/posix/pl_host.h"
#include "libpal/tframe/app.h"

extern "C" {
int luaopen_lfs(lua_State *L);
int luaopen_cjson(lua_State *L);
int luaopen_cjson_safe(lua_State *L);
int luaopen_socket_core(lua_State *L);
int luaopen_mime_core(lua_State *L);
int luaopen_luv(lua_State *L);
int luaopen_buffer(lua_State *L);
int luaopen_mbedtls(lua_State *L);
}

namespace {

// The native modules every state loads, in this order; each is stored in
// package.loaded and as a global of the same (possibly dotted) name.
const luaL_Reg luabox_preload[] = {
    {"struct", luaopen_struct},
    {"buffer", luaopen_buffer},
    {"lfs", luaopen_lfs},
    {"cjson", luaopen_cjson},
    {"cjson.safe", luaopen_cjson_safe},
    {"lsqlcipher", luaopen_lsqlcipher},
    {"socket.core", luaopen_socket_core},
    {"mime.core", luaopen_mime_core},
    {"luv", luaopen_luv},
    {"mbedtls", luaopen_mbedtls},
    {"lcurl", luaopen_lcurl},
    {"lcurl.safe", luaopen_lcurl_safe},
};

const char *const kBaseScripts[] = {"require('log')", "require('string_ex')", "require('io_ex')", "require('alias')"};

void set_string(lua_State *L, const char *name, const char *value) {
  lua_pushstring(L, value ? value : "");
  lua_setglobal(L, name);
}

void set_globals(lua_State *L) {
  set_string(L, "_CPU", os_get_cpu_name());
  char mac[32];
  snprintf(mac, sizeof mac, "%012" PRIx64, os_mac_get_active());
  set_string(L, "_MAC", mac);
  set_string(L, "_IP", "");  // no active IPv4 address is reported on this platform
  set_string(L, "_HOST", "freebsd");
  set_string(L, "_OSINFO", os_get_info_str());
  set_string(L, "_OSVER", os_get_ver());
  set_string(L, "_OSARCH", os_get_arch());
  set_string(L, "_ARCH", "x86");
  char dir[4096];
  if (os_exe_get_dir(dir, sizeof dir) != 0) dir[0] = 0;
  set_string(L, "_EDIR", dir);
  set_string(L, "_VER", g_app.app_ver);
  lua_pushinteger(L, os_get_pid());
  lua_setglobal(L, "_PID");
}

}  // namespace

int luabox_panic(lua_State *L) {
  const char *msg = lua_tostring(L, -1);
  PL_LOG(LOG_LV_ERR, "lue", "PANIC: unprotected error in call to Lua API\n%s\n", msg ? msg : "error object is not a string");
  return 0;
}

void luabox_reg_lib(lua_State *L, const char *name, const luaL_Reg *regs) {
  if (lua_getglobal(L, name) == LUA_TNIL) {
    lua_pop(L, 1);
    lua_newtable(L);
  }
  luaL_setfuncs(L, regs, 0);
  lua_setglobal(L, name);
}

int luabox_open_libs(lua_State *L) {
  lua_atpanic(L, luabox_panic);
  luaL_openlibs(L);
  for (const luaL_Reg &m : luabox_preload) {
    luaL_requiref(L, m.name, m.func, 1);
    lua_pop(L, 1);
  }
  set_globals(L);
  lue_speed_register_type(L);
  luabox_reg_lib(L, "os", lue_os_ex_regs);
  luabox_reg_lib(L, "str", lue_str_regs);
  luabox_reg_lib(L, "mlog", lue_mlog_regs);
  luabox_reg_lib(L, "speed", lue_speed_regs);
  // The base scripts come from the module path; one that fails to load is
  // left out and the state goes on without it.
  for (const char *chunk : kBaseScripts) {
    int top = lua_gettop(L);
    if (luaL_loadstring(L, chunk) == LUA_OK) lua_pcall(L, 0, LUA_MULTRET, 0);
    lua_settop(L, top);
  }
  return 0;
}
