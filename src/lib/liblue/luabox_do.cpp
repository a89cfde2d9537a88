// The embedding interface: run a file or a buffer in a fresh, fully
// equipped state with an arg table, and a stack printer for debugging.
#include <cstdarg>
#include <cstdio>

#include "liblog/log2.h"
#include "liblue/luabox.h"
#include "libpal/os/posix/os_exe.h"

namespace {

// Callers size their arrays kMaxArgs + 1, which leaves room for the closing null after 64
// arguments.
constexpr int kMaxArgs = 64;

// Collects a null-terminated argument list (at most kMaxArgs entries).
int collect(va_list ap, const char **out) {
  int n = 0;
  // The count is tested before va_arg, so a 65th argument is neither read nor stored; the surplus
  // is dropped silently.
  for (const char *a; n < kMaxArgs && (a = va_arg(ap, const char *)) != nullptr;) out[n++] = a;
  out[n] = nullptr;
  return n;
}

}  // namespace

int luabox_doall_imp(const char *name, const char *buf, size_t len, int has_args, const char *const *args) {
  lua_State *L = luaL_newstate();
  if (L == nullptr) return -1;
  // The package library reads LUA_PATH while it opens, so luabox_init must have set it by now for
  // the base scripts to be found.
  luabox_open_libs(L);
  char exe[4096];
  if (os_exe_get_name(exe, sizeof exe) != 0) exe[0] = 0;
  lua_newtable(L);
  lua_pushstring(L, exe);
  // For name "a.lua" and arguments "x", "y" the table becomes arg[-1] = executable, arg[0] =
  // "a.lua", arg[1] = "x", arg[2] = "y".
  lua_rawseti(L, -2, -1);
  lua_pushstring(L, name ? name : "");
  lua_rawseti(L, -2, 0);
  if (has_args && args)
    for (int i = 0; args[i]; i++) {
      lua_pushstring(L, args[i]);
      lua_rawseti(L, -2, i + 1);
    }
  lua_setglobal(L, "arg");
  int rc = 0;
  // A non-null buf selects the buffer, and name then only labels the chunk; with a null buf, name
  // is the file to load. Both calls pass no parameters, so scripts see their arguments in arg, not
  // in "...".
  if (buf != nullptr) {
    if (luaL_loadbufferx(L, buf, len, name, nullptr) != LUA_OK) {
      PL_LOG(LOG_LV_DBG, "lue", "luaL_loadbufferx(%s) error: %s\n", name ? name : "", lua_tostring(L, -1));
      rc = -1;
    } else if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
      PL_LOG(LOG_LV_DBG, "lue", "lua_pcall error: %s\n", lua_tostring(L, -1));
      rc = -1;
    }
  } else if (luaL_loadfile(L, name) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
    PL_LOG(LOG_LV_DBG, "lue", "luaL_dofile(%s) error: %s\n", name ? name : "", lua_tostring(L, -1));
    rc = -1;
  }
  // Closing comes after the logging because the error text belongs to the state.
  lua_close(L);
  return rc;
}

int luabox_dofile(const char *file) { return luabox_doall_imp(file, nullptr, 0, 0, nullptr); }

int luabox_dofile_args(const char *file, ...) {
  const char *args[kMaxArgs + 1];
  va_list ap;
  va_start(ap, file);
  collect(ap, args);
  va_end(ap);
  return luabox_doall_imp(file, nullptr, 0, 1, args);
}

int luabox_dobuffer(const char *name, const char *buf, size_t len) {
  return luabox_doall_imp(name, buf, len, 0, nullptr);
}

int luabox_dobuffer_args(const char *name, const char *buf, size_t len, ...) {
  const char *args[kMaxArgs + 1];
  va_list ap;
  va_start(ap, len);
  collect(ap, args);
  va_end(ap);
  return luabox_doall_imp(name, buf, len, 1, args);
}

void luabox_stack_dump(lua_State *L) {
  int top = lua_gettop(L);
  printf("There is %d elements in stack: ", top);
  for (int i = 1; i <= top; i++) {
    switch (lua_type(L, i)) {
      case LUA_TNUMBER: printf("%g", (double)lua_tonumber(L, i)); break;
      // lua_tostring would convert a number in place; calling it for strings alone leaves the
      // stack unchanged.
      case LUA_TSTRING: printf("'%s'", lua_tostring(L, i)); break;
      case LUA_TBOOLEAN: printf(lua_toboolean(L, i) ? "true" : "false"); break;
      default: printf("Element type is %s", luaL_typename(L, i)); break;
    }
    printf(" ");
  }
  printf("\n");
}
