// The speed table: progress and speed meters for scripts, each behind a full userdata
// of its own type that knows when it is closed (a closed or foreign handle gets a message).
#include <cstring>

#include "liblue/lua_tables.h"
#include "libpal/utils/speed.h"

namespace {

constexpr const char *kSpeedType = "qx.speed";

struct speed_handle_t {
  speed_ctx_t *meter;  // null once closed
};

struct mode_row_t {
  const char *name;
  uint32_t mode;
};
constexpr mode_row_t kModes[] = {
    {"read_file_mode", SPEED_READ_FILE},
    {"item_inc_mode", SPEED_ITEM_INC},
    {"watch_var_mode", SPEED_WATCH_VAR},
    {"dl_file_mode", SPEED_DL_FILE},
};

int fail(lua_State *L, const char *msg) {
  lua_pushnil(L);
  lua_pushstring(L, msg);
  return 2;
}

// The open meter behind the argument, or null for anything else.
speed_handle_t *open_handle(lua_State *L, int idx) {
  auto *h = static_cast<speed_handle_t *>(luaL_testudata(L, idx, kSpeedType));
  return h != nullptr && h->meter != nullptr ? h : nullptr;
}

uint64_t count_of(lua_State *L, int idx) {
  int isint = 0;
  lua_Integer i = lua_tointegerx(L, idx, &isint);
  if (isint) return (uint64_t)i;
  lua_Number v = lua_tonumber(L, idx);
  return v > 0 ? (uint64_t)v : 0;
}

int speed_open_l(lua_State *L) {
  const char *name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
  uint32_t mode = 0;
  for (const mode_row_t &r : kModes)
    if (name != nullptr && strcmp(name, r.name) == 0) mode = r.mode;
  if (mode == 0) return fail(L, "open(invalid mode)!");
  if (!lua_isnumber(L, 2)) return fail(L, "open(invalid count)!");
  uint64_t total = count_of(L, 2);
  auto *h = static_cast<speed_handle_t *>(lua_newuserdatauv(L, sizeof(speed_handle_t), 0));
  h->meter = nullptr;
  luaL_setmetatable(L, kSpeedType);
  speed_param_t param{mode, total, nullptr};
  h->meter = speed_open(&param);
  if (h->meter == nullptr) return luaL_error(L, "not enough memory");
  return 1;
}

int speed_show_l(lua_State *L) {
  speed_handle_t *h = open_handle(L, 1);
  if (h == nullptr) return fail(L, "show(invalid handle)!");
  if (!lua_isnumber(L, 2)) return fail(L, "show(invalid count)!");
  speed_show(h->meter, count_of(L, 2));
  lua_settop(L, 2);
  return 1;
}

int speed_close_l(lua_State *L) {
  speed_handle_t *h = open_handle(L, 1);
  if (h == nullptr) return fail(L, "close(invalid handle)!");
  speed_ctx_t *m = h->meter;
  h->meter = nullptr;
  speed_close(m);
  lua_settop(L, 1);
  return 1;
}

// A meter left open is closed when its handle is collected.
int speed_gc(lua_State *L) {
  auto *h = static_cast<speed_handle_t *>(luaL_testudata(L, 1, kSpeedType));
  if (h != nullptr && h->meter != nullptr) {
    speed_ctx_t *m = h->meter;
    h->meter = nullptr;
    speed_close(m);
  }
  return 0;
}

int speed_tostring(lua_State *L) {
  auto *h = static_cast<speed_handle_t *>(luaL_checkudata(L, 1, kSpeedType));
  if (h->meter == nullptr)
    lua_pushliteral(L, "speed (closed)");
  else
    lua_pushfstring(L, "speed (%p)", static_cast<void *>(h->meter));
  return 1;
}

}  // namespace

// Registers the handle type; the library opener calls it with the tables.
void lue_speed_register_type(lua_State *L) {
  if (luaL_newmetatable(L, kSpeedType)) {
    lua_pushcfunction(L, speed_gc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, speed_tostring);
    lua_setfield(L, -2, "__tostring");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
  }
  lua_pop(L, 1);
}

const luaL_Reg lue_speed_regs[] = {
    {"open", speed_open_l},
    {"close", speed_close_l},
    {"show", speed_show_l},
    {nullptr, nullptr},
};
