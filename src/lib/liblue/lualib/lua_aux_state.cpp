// New states of the auxiliary library: the allocator over the platform's
// hooks, the default panic function and the warning functions.
#include <cstring>

#include "libpal/memory/os_malloc.h"
#include "liblue/lualib/lua_api.h"

namespace {

void *l_alloc(void *, void *ptr, size_t, size_t nsize) {
  if (nsize == 0) {
    os_free(ptr);
    return nullptr;
  }
  return os_realloc(ptr, nsize);
}

int panic(lua_State *L) {
  const char *msg = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "error object is not a string";
  if (qx_stderr == nullptr) return 0;
  qx_fprintf(qx_stderr, "PANIC: unprotected error in call to Lua API (%s)\n", msg);
  qx_fflush(qx_stderr);
  return 0;
}

void warn_off(void *ud, const char *message, int tocont);
void warn_on(void *ud, const char *message, int tocont);
void warn_cont(void *ud, const char *message, int tocont);

// The control messages "@on" and "@off" of a single-piece warning; true
// when the message was one (other "@" messages are ignored).
bool check_control(lua_State *L, const char *message, int tocont) {
  if (tocont || *message++ != '@') return false;
  if (strcmp(message, "off") == 0)
    lua_setwarnf(L, warn_off, L);
  else if (strcmp(message, "on") == 0)
    lua_setwarnf(L, warn_on, L);
  return true;
}

void warn_off(void *ud, const char *message, int tocont) { check_control(static_cast<lua_State *>(ud), message, tocont); }

void warn_cont(void *ud, const char *message, int tocont) {
  auto *L = static_cast<lua_State *>(ud);
  if (qx_stderr) qx_fwrite(message, 1, strlen(message), qx_stderr);
  if (tocont) {
    lua_setwarnf(L, warn_cont, L);
  } else {
    if (qx_stderr) {
      qx_fwrite("\n", 1, 1, qx_stderr);
      qx_fflush(qx_stderr);
    }
    lua_setwarnf(L, warn_on, L);
  }
}

void warn_on(void *ud, const char *message, int tocont) {
  if (check_control(static_cast<lua_State *>(ud), message, tocont)) return;
  if (qx_stderr) qx_fwrite("Lua warning: ", 1, 13, qx_stderr);
  warn_cont(ud, message, tocont);
}

}  // namespace

extern "C" {

lua_State *luaL_newstate(void) {
  lua_State *L = lua_newstate(l_alloc, nullptr);
  if (L) {
    lua_atpanic(L, panic);
    lua_setwarnf(L, warn_off, L);  // warnings start off
  }
  return L;
}

int zlua_is_vfile(void) { return 1; }

}  // extern "C"
