// The base library: the global functions of every state, with print (and
// print2, its standard-error twin) writing to the qxfile standard streams.
#include <cctype>
#include <cstring>

#include "liblue/lualib/lua_api.h"
#include "liblue/lualib/lua_guard.h"

namespace {

// Implements the global Lua functions and installs them in the global table through luaopen_base.
// Each takes its arguments from stack slot 1 upwards and returns how many values on top of the
// stack are its results. Functions that run other Lua code, such as pcall, xpcall, dofile and
// pairs, pass a continuation so that the code may yield; the first three also finish through that
// continuation when no yield happens. The load functions share load_aux, which sets the
// environment or turns a failure into a fail value and a message.
constexpr int kReservedSlot = 5;  // where load keeps the reader's last piece

int print_to(lua_State *L, qxfile_t *out) {
  int n = lua_gettop(L);
  for (int i = 1; i <= n; i++) {
    size_t l;
    const char *s = luaL_tolstring(L, i, &l);
    // Runs even when out is null, so "__tostring" metamethods still take effect and their errors
    // are still raised.
    if (out) {
      if (i > 1) qx_fwrite("\t", 1, 1, out);
      qx_fwrite(s, 1, l, out);
    }
    lua_pop(L, 1);
  }
  if (out) {
    qx_fwrite("\n", 1, 1, out);
    qx_fflush(out);
  }
  return 0;
}

int b_print(lua_State *L) { return print_to(L, qx_stdout); }

int b_warn(lua_State *L) {
  int n = lua_gettop(L);
  luaL_checkstring(L, 1);  // at least one argument
  // Every argument is checked before the first piece is sent, so a bad one cannot leave a warning
  // half written.
  for (int i = 2; i <= n; i++) luaL_checkstring(L, i);
  for (int i = 1; i < n; i++) lua_warning(L, lua_tostring(L, i), 1);
  lua_warning(L, lua_tostring(L, n), 0);
  return 0;
}

// Returns the position after the number and any trailing spaces, or null when there is no digit or
// a digit does not fit the base. The caller compares that position with the string's end to refuse
// leftovers.
const char *str2int(const char *s, int base, lua_Integer *pn) {
  // Unsigned arithmetic makes values that are too large wrap around instead of overflowing a
  // signed type.
  lua_Unsigned n = 0;
  bool neg = false;
  s += strspn(s, " \f\n\r\t\v");
  if (*s == '-') {
    s++;
    neg = true;
  } else if (*s == '+') {
    s++;
  }
  if (!isalnum((unsigned char)*s)) return nullptr;
  do {
    int c = (unsigned char)*s;
    // Letters count on from 10 in either case. "-ff" in base 16 gives 15, then 15 * 16 + 15 = 255,
    // and the sign makes it -255.
    int digit = isdigit(c) ? c - '0' : (toupper(c) - 'A') + 10;
    if (digit >= base) return nullptr;
    n = n * (lua_Unsigned)base + (lua_Unsigned)digit;
    s++;
  } while (isalnum((unsigned char)*s));
  s += strspn(s, " \f\n\r\t\v");
  *pn = (lua_Integer)(neg ? (0u - n) : n);
  return s;
}

int b_tonumber(lua_State *L) {
  if (lua_isnoneornil(L, 2)) {
    if (lua_type(L, 1) == LUA_TNUMBER) {
      lua_settop(L, 1);
      return 1;
    }
    size_t l;
    const char *s = lua_tolstring(L, 1, &l);
    // The returned size includes the terminating zero, so l + 1 means the whole string was used;
    // text with a zero byte in the middle fails here.
    if (s != nullptr && lua_stringtonumber(L, s) == l + 1) return 1;
    // Values that do not convert give fail, but a call with no argument at all is an error.
    luaL_checkany(L, 1);
  } else {
    size_t l;
    lua_Integer n = 0;
    lua_Integer base = luaL_checkinteger(L, 2);
    // With a base, only a real string is accepted; a number is not converted.
    luaL_checktype(L, 1, LUA_TSTRING);
    const char *s = lua_tolstring(L, 1, &l);
    luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
    if (str2int(s, (int)base, &n) == s + l) {
      lua_pushinteger(L, n);
      return 1;
    }
  }
  luaL_pushfail(L);
  return 1;
}

int b_error(lua_State *L) {
  int level = (int)luaL_optinteger(L, 2, 1);
  lua_settop(L, 1);
  // Only strings get a position. Tables, numbers and other error values are raised unchanged, and
  // level 0 turns the position off.
  if (lua_type(L, 1) == LUA_TSTRING && level > 0) {
    luaL_where(L, level);
    lua_pushvalue(L, 1);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

int b_getmetatable(lua_State *L) {
  luaL_checkany(L, 1);
  if (!lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  // Pushes nothing when the field is absent, so the top is then the metatable itself; otherwise
  // the field's value is returned in its place.
  luaL_getmetafield(L, 1, "__metatable");
  return 1;
}

int b_setmetatable(lua_State *L) {
  int t = lua_type(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  // Removing a metatable takes an explicit nil; leaving the argument out is an error.
  luaL_argexpected(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table");
  if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL) return luaL_error(L, "cannot change a protected metatable");
  // Drops extra arguments so that the new metatable is on top, where lua_setmetatable takes it.
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

int b_rawequal(lua_State *L) {
  luaL_checkany(L, 1);
  luaL_checkany(L, 2);
  lua_pushboolean(L, lua_rawequal(L, 1, 2));
  return 1;
}

int b_rawlen(lua_State *L) {
  int t = lua_type(L, 1);
  luaL_argexpected(L, t == LUA_TTABLE || t == LUA_TSTRING, 1, "table or string");
  lua_pushinteger(L, (lua_Integer)lua_rawlen(L, 1));
  return 1;
}

int b_rawget(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  // Extra arguments would otherwise be taken as the key.
  lua_settop(L, 2);
  lua_rawget(L, 1);
  return 1;
}

int b_rawset(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  luaL_checkany(L, 3);
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 1;
}

int push_mode(lua_State *L, int oldmode) {
  if (oldmode == -1)
    luaL_pushfail(L);  // called inside a finalizer
  else
    lua_pushstring(L, oldmode == LUA_GCINC ? "incremental" : "generational");
  return 1;
}

int b_collectgarbage(lua_State *L) {
  static const char *const opts[] = {"stop",     "restart",    "collect",   "count",        "step",       "setpause",
                                     "setstepmul", "isrunning", "generational", "incremental", nullptr};
  static const int optsnum[] = {LUA_GCSTOP,     LUA_GCRESTART,   LUA_GCCOLLECT, LUA_GCCOUNT, LUA_GCSTEP,
                                LUA_GCSETPAUSE, LUA_GCSETSTEPMUL, LUA_GCISRUNNING, LUA_GCGEN, LUA_GCINC};
  // Both arrays have to keep the same order, since the index found in opts selects the code in
  // optsnum. A call without arguments finds "collect".
  int o = optsnum[luaL_checkoption(L, 1, "collect", opts)];
  int res;
  switch (o) {
    case LUA_GCCOUNT: {
      int k = lua_gc(L, o);
      // The count comes in two parts, whole kilobytes and the remaining bytes: 200 and 512 give
      // 200.5.
      int b = lua_gc(L, LUA_GCCOUNTB);
      if (k == -1) break;
      lua_pushnumber(L, (lua_Number)k + ((lua_Number)b / 1024));
      return 1;
    }
    case LUA_GCSTEP: {
      int step = (int)luaL_optinteger(L, 2, 0);
      res = lua_gc(L, o, step);
      if (res == -1) break;
      lua_pushboolean(L, res);
      return 1;
    }
    case LUA_GCSETPAUSE:
    case LUA_GCSETSTEPMUL: {
      int p = (int)luaL_optinteger(L, 2, 0);
      res = lua_gc(L, o, p);
      if (res == -1) break;
      lua_pushinteger(L, res);
      return 1;
    }
    case LUA_GCISRUNNING:
      res = lua_gc(L, o);
      if (res == -1) break;
      lua_pushboolean(L, res);
      return 1;
    case LUA_GCGEN: {
      int minormul = (int)luaL_optinteger(L, 2, 0);
      int majormul = (int)luaL_optinteger(L, 3, 0);
      return push_mode(L, lua_gc(L, o, minormul, majormul));
    }
    case LUA_GCINC: {
      int pause = (int)luaL_optinteger(L, 2, 0);
      int stepmul = (int)luaL_optinteger(L, 3, 0);
      int stepsize = (int)luaL_optinteger(L, 4, 0);
      return push_mode(L, lua_gc(L, o, pause, stepmul, stepsize));
    }
    default:
      res = lua_gc(L, o);
      if (res == -1) break;
      lua_pushinteger(L, res);
      return 1;
  }
  // Reached through the breaks above when the collector answers -1, meaning the request could not
  // be carried out.
  luaL_pushfail(L);
  return 1;
}

int b_type(lua_State *L) {
  int t = lua_type(L, 1);
  // Tells a missing argument, which is an error, from nil, whose type name is returned.
  luaL_argcheck(L, t != LUA_TNONE, 1, "value expected");
  lua_pushstring(L, lua_typename(L, t));
  return 1;
}

int b_next(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // A missing key becomes nil, which starts the traversal.
  lua_settop(L, 2);
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

int pairs_cont(lua_State *, int, lua_KContext) { return 3; }

int b_pairs(lua_State *L) {
  luaL_checkany(L, 1);
  if (luaL_getmetafield(L, 1, "__pairs") == LUA_TNIL) {
    lua_pushcfunction(L, b_next);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
  } else {
    lua_pushvalue(L, 1);
    // The result count is fixed at three: missing values become nil and extra ones are dropped,
    // which is why pairs_cont can simply return 3.
    lua_callk(L, 1, 3, 0, pairs_cont);
  }
  return 3;
}

int ipairs_aux(lua_State *L) {
  lua_Integer i = luaL_checkinteger(L, 2);
  // Adding as unsigned lets the largest integer wrap around without signed overflow.
  i = (lua_Integer)((lua_Unsigned)i + 1u);
  lua_pushinteger(L, i);
  // The lookup respects "__index". At the first nil only that nil is returned, which ends the
  // loop; otherwise the index and the value are.
  return lua_geti(L, 1, i) == LUA_TNIL ? 1 : 2;
}

int b_ipairs(lua_State *L) {
  luaL_checkany(L, 1);
  lua_pushcfunction(L, ipairs_aux);
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 0);
  return 3;
}

int load_aux(lua_State *L, int status, int envidx) {
  if (status == LUA_OK) {
    if (envidx != 0) {  // the environment becomes the chunk's first upvalue
      lua_pushvalue(L, envidx);
      // A chunk without upvalues does not consume the environment, so it has to be popped to leave
      // the function on top.
      if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    }
    return 1;
  }
  luaL_pushfail(L);
  // Puts the fail value below the error message, the order in which the caller receives them.
  lua_insert(L, -2);
  return 2;
}

int b_loadfile(lua_State *L) {
  const char *fname = luaL_optstring(L, 1, nullptr);
  const char *mode = luaL_optstring(L, 2, nullptr);
  // An explicit nil counts as an environment; only an absent argument keeps the default one.
  int env = !lua_isnone(L, 3) ? 3 : 0;
  int status = luaL_loadfilex(L, fname, mode);
  return load_aux(L, status, env);
}

const char *generic_reader(lua_State *L, void *, size_t *size) {
  luaL_checkstack(L, 2, "too many nested functions");
  lua_pushvalue(L, 1);
  lua_call(L, 0, 1);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    *size = 0;
    return nullptr;
  }
  if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
  // Keeping the piece in a fixed slot protects it from the collector while the loader reads it,
  // and the stack does not grow from piece to piece.
  lua_replace(L, kReservedSlot);
  return lua_tolstring(L, kReservedSlot, size);
}

int b_load(lua_State *L) {
  size_t l;
  const char *s = lua_tolstring(L, 1, &l);
  const char *mode = luaL_optstring(L, 3, "bt");
  // Has to be decided before the lua_settop below, which would turn an absent fourth argument into
  // nil.
  int env = !lua_isnone(L, 4) ? 4 : 0;
  int status;
  if (s != nullptr) {
    const char *chunkname = luaL_optstring(L, 2, s);
    status = luaL_loadbufferx(L, s, l, chunkname, mode);
  } else {
    const char *chunkname = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // Makes room for the reserved slot above the four possible arguments.
    lua_settop(L, kReservedSlot);
    status = lua_load(L, generic_reader, nullptr, chunkname, mode);
  }
  return load_aux(L, status, env);
}

// All that lies above the file name in slot 1 is a result of the chunk.
int dofile_cont(lua_State *L, int, lua_KContext) { return lua_gettop(L) - 1; }

int b_dofile(lua_State *L) {
  const char *fname = luaL_optstring(L, 1, nullptr);
  lua_settop(L, 1);
  if (luaL_loadfile(L, fname) != LUA_OK) return lua_error(L);
  lua_callk(L, 0, LUA_MULTRET, 0, dofile_cont);
  return dofile_cont(L, 0, 0);
}

int b_assert(lua_State *L) {
  // On success every argument is returned, not just the condition.
  if (lua_toboolean(L, 1)) return lua_gettop(L);
  luaL_checkany(L, 1);
  lua_remove(L, 1);
  lua_pushliteral(L, "assertion failed!");  // the default message
  lua_settop(L, 1);                           // keeps the caller's message if there is one
  // With only the message left, b_error uses level 1 and so adds the caller's position to a string
  // message.
  return b_error(L);
}

int b_select(lua_State *L) {
  int n = lua_gettop(L);
  if (lua_type(L, 1) == LUA_TSTRING && *lua_tostring(L, 1) == '#') {
    lua_pushinteger(L, n - 1);
    return 1;
  }
  lua_Integer i = luaL_checkinteger(L, 1);
  // Counts from the end: select(-1, a, b, c) has n = 4, so i becomes 3 and one value, c, is
  // returned.
  if (i < 0)
    i = n + i;
  else if (i > n)
    i = n;
  luaL_argcheck(L, 1 <= i, 1, "index out of range");
  return n - (int)i;
}

// extra is the number of slots below the results that must not be returned. LUA_YIELD means the
// call finished after a yield, so it counts as success.
int finish_pcall(lua_State *L, int status, lua_KContext extra) {
  if (status != LUA_OK && status != LUA_YIELD) {
    lua_pushboolean(L, 0);
    lua_pushvalue(L, -2);
    return 2;
  }
  return lua_gettop(L) - (int)extra;
}

int b_pcall(lua_State *L) {
  luaL_checkany(L, 1);
  lua_pushboolean(L, 1);
  // The true goes below the function, where it becomes the first result once the call replaces
  // function and arguments with its results.
  lua_insert(L, 1);
  int status = lua_pcallk(L, lua_gettop(L) - 2, LUA_MULTRET, 0, 0, finish_pcall);
  return finish_pcall(L, status, 0);
}

int b_xpcall(lua_State *L) {
  int n = lua_gettop(L);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushboolean(L, 1);
  lua_pushvalue(L, 1);
  // Moves the true and the copied function below the arguments. From f, handler, a, b the stack
  // becomes f, handler, true, f, a, b, which leaves the handler at index 2 and two slots for
  // finish_pcall to skip.
  lua_rotate(L, 3, 2);
  int status = lua_pcallk(L, n - 2, LUA_MULTRET, 2, 2, finish_pcall);
  return finish_pcall(L, status, 2);
}

int b_tostring(lua_State *L) {
  luaL_checkany(L, 1);
  luaL_tolstring(L, 1, nullptr);
  return 1;
}

// luaL_setfuncs reads rows until the null name, so that row has to stay last.
const luaL_Reg base_funcs[] = {
    {"assert", lua_guarded<b_assert>},
    {"collectgarbage", lua_guarded<b_collectgarbage>},
    {"dofile", lua_guarded<b_dofile>},
    {"error", lua_guarded<b_error>},
    {"getmetatable", lua_guarded<b_getmetatable>},
    {"ipairs", lua_guarded<b_ipairs>},
    {"loadfile", lua_guarded<b_loadfile>},
    {"load", lua_guarded<b_load>},
    {"next", lua_guarded<b_next>},
    {"pairs", lua_guarded<b_pairs>},
    {"pcall", lua_guarded<b_pcall>},
    {"print", lua_guarded<b_print>},
    {"print2", lua_guarded<luaB_print2>},
    {"warn", lua_guarded<b_warn>},
    {"rawequal", lua_guarded<b_rawequal>},
    {"rawlen", lua_guarded<b_rawlen>},
    {"rawget", lua_guarded<b_rawget>},
    {"rawset", lua_guarded<b_rawset>},
    {"select", lua_guarded<b_select>},
    {"setmetatable", lua_guarded<b_setmetatable>},
    {"tonumber", lua_guarded<b_tonumber>},
    {"tostring", lua_guarded<b_tostring>},
    {"type", lua_guarded<b_type>},
    {"xpcall", lua_guarded<b_xpcall>},
    {LUA_GNAME, nullptr},  // placeholders, set below
    {"_VERSION", nullptr},
    {nullptr, nullptr},
};

}  // namespace

extern "C" {

int luaB_print2(lua_State *L) { return print_to(L, qx_stderr); }

int luaopen_base(lua_State *L) {
  lua_pushglobaltable(L);
  luaL_setfuncs(L, base_funcs, 0);
  // The table is stored in itself under its global name, and the original stays on top as the
  // module value to return.
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, LUA_GNAME);
  lua_pushliteral(L, LUA_VERSION);
  lua_setfield(L, -2, "_VERSION");
  return 1;
}

}  // extern "C"
