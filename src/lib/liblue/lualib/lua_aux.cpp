// The auxiliary library's argument checks, error messages, metatables,
// tracebacks, references and table helpers, over the public Lua interface.
#include <cstring>

#include "liblue/lualib/lua_api.h"

namespace {

// Turns failed argument checks into Lua errors and wraps common stack and registry work for C
// functions. A failed type check passes through luaL_typeerror and luaL_argerror, which names the
// running function, to luaL_error, which adds the source position and raises, so control does not
// come back to the caller. The registry is the shared state: metatables sit there under their type
// names, and loaded modules in a subtable that luaL_requiref fills and push_global_funcname
// searches to name functions.
constexpr int kLevels1 = 10;  // levels shown before the gap of a long traceback
constexpr int kLevels2 = 11;  // levels shown after it
constexpr int kFreeList = LUA_RIDX_LAST + 1;  // reference table slot of the free list

// Whether the value at objidx is found in the table on top, at most level
// tables deep; leaves the dotted name on the stack when it is.
int find_field(lua_State *L, int objidx, int level) {
  // The level limit also ends the recursion when tables contain themselves, as the global table
  // does through its own name.
  if (level == 0 || !lua_istable(L, -1)) return 0;
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      // objidx has to be an absolute index, because each recursion leaves more keys and values on
      // the stack.
      if (lua_rawequal(L, objidx, -1)) {
        lua_pop(L, 1);
        return 1;
      }
      if (find_field(L, objidx, level - 1)) {
        lua_pushliteral(L, ".");
        // The stack goes from key, value, name, dot to key, dot, name, so the concat gives for
        // example "string.format".
        lua_replace(L, -3);  // the value's slot becomes the dot
        lua_concat(L, 3);    // key . name
        return 1;
      }
    }
    // Only the value goes; lua_next needs the key to find the next entry.
    lua_pop(L, 1);
  }
  return 0;
}

// Pushes the name under which the function of ar is loaded in a module
// ("_G." dropped); 0 and nothing pushed when none is found.
int push_global_funcname(lua_State *L, lua_Debug *ar) {
  int top = lua_gettop(L);
  // Puts the function at top + 1, the fixed slot that find_field compares against and that later
  // receives the name.
  lua_getinfo(L, "f", ar);
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  luaL_checkstack(L, 6, "not enough stack");
  if (find_field(L, top + 1, 2)) {
    const char *name = lua_tostring(L, -1);
    // Three characters cover the prefix, so "_G.print" becomes "print".
    if (strncmp(name, LUA_GNAME ".", 3) == 0) {
      lua_pushstring(L, name + 3);
      lua_remove(L, -2);
    }
    lua_copy(L, -1, top + 1);
    lua_settop(L, top + 1);
    return 1;
  }
  lua_settop(L, top);
  return 0;
}

// Pushes exactly one string, trying the loaded-module name first, then the name from the calling
// code, then the kind of function. ar must already hold the "S" and "n" information.
void push_funcname(lua_State *L, lua_Debug *ar) {
  if (push_global_funcname(L, ar)) {
    lua_pushfstring(L, "function '%s'", lua_tostring(L, -1));
    lua_remove(L, -2);
  } else if (*ar->namewhat != '\0') {
    lua_pushfstring(L, "%s '%s'", ar->namewhat, ar->name);
  } else if (*ar->what == 'm') {
    lua_pushliteral(L, "main chunk");
  } else if (*ar->what != 'C') {
    lua_pushfstring(L, "function <%s:%d>", ar->short_src, ar->linedefined);
  } else {
    lua_pushliteral(L, "?");
  }
}

// The number of levels of L's stack (a binary search over lua_getstack).
int last_level(lua_State *L) {
  lua_Debug ar;
  int li = 1, le = 1;
  // Doubles le until it names a level that does not exist. With levels 0 to 5 present, this stops
  // at li 4 and le 8.
  while (lua_getstack(L, le, &ar)) {
    li = le;
    le *= 2;
  }
  // Each level below li exists and level le does not. From 4 and 8, probing 6 fails and probing 5
  // succeeds, so both bounds meet at 6 and the result is 5, the index of the last level.
  while (li < le) {
    int m = (li + le) / 2;
    if (lua_getstack(L, m, &ar))
      li = m + 1;
    else
      le = m;
  }
  return le - 1;
}

int tag_error(lua_State *L, int arg, int tag) { return luaL_typeerror(L, arg, lua_typename(L, tag)); }

// Separates a number such as 1.5, which has the right type but no integer value, from an argument
// that is no number at all.
void int_error(lua_State *L, int arg) {
  if (lua_isnumber(L, arg))
    luaL_argerror(L, arg, "number has no integer representation");
  else
    tag_error(L, arg, LUA_TNUMBER);
}

}  // namespace

extern "C" {

// Walks the stack of L1 but builds the text on L, which may be the same state or another one. A
// null msg leaves out the first line, and the finished string is left on top of L.
void luaL_traceback(lua_State *L, lua_State *L1, const char *msg, int level) {
  luaL_Buffer b;
  lua_Debug ar;
  int last = last_level(L1);
  // A count that starts at -1 only moves further from zero, so the gap is never written for short
  // stacks.
  int limit2show = (last - level > kLevels1 + kLevels2) ? kLevels1 : -1;
  luaL_buffinit(L, &b);
  if (msg) {
    luaL_addstring(&b, msg);
    luaL_addchar(&b, '\n');
  }
  luaL_addstring(&b, "stack traceback:");
  while (lua_getstack(L1, level++, &ar)) {
    if (limit2show-- == 0) {
      // level has already moved past the level just fetched. With last 30 and level now 12, n is 8
      // and the walk resumes at 20, which leaves the eleven levels 20 to 30.
      int n = last - level - kLevels2 + 1;
      lua_pushfstring(L, "\n\t...\t(skipping %d levels)", n);
      luaL_addvalue(&b);
      level += n;
    } else {
      lua_getinfo(L1, "Slnt", &ar);
      // C functions have no current line, so only their source name is shown.
      if (ar.currentline <= 0)
        lua_pushfstring(L, "\n\t%s: in ", ar.short_src);
      else
        lua_pushfstring(L, "\n\t%s:%d: in ", ar.short_src, ar.currentline);
      luaL_addvalue(&b);
      push_funcname(L, &ar);
      luaL_addvalue(&b);
      if (ar.istailcall) luaL_addstring(&b, "\n\t(...tail calls...)");
    }
  }
  luaL_pushresult(&b);
}

int luaL_argerror(lua_State *L, int arg, const char *extramsg) {
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar)) return luaL_error(L, "bad argument #%d (%s)", arg, extramsg);
  lua_getinfo(L, "n", &ar);
  // In a call like obj:f(x), x is stack index 2 but is reported as argument 1. Index 1 is the
  // object itself, which drops to 0 and gets its own message.
  if (strcmp(ar.namewhat, "method") == 0) {
    arg--;  // the object itself is not counted
    if (arg == 0) return luaL_error(L, "calling '%s' on bad self (%s)", ar.name, extramsg);
  }
  // A name found in the loaded modules stays on the stack, which keeps ar.name valid until the
  // message is formatted.
  if (ar.name == nullptr) ar.name = push_global_funcname(L, &ar) ? lua_tostring(L, -1) : "?";
  return luaL_error(L, "bad argument #%d to '%s' (%s)", arg, ar.name, extramsg);
}

int luaL_typeerror(lua_State *L, int arg, const char *tname) {
  const char *typearg;
  // A "__name" string in the metatable wins over the basic type name. It is left on the stack
  // because typearg points into it, and the error discards the stack anyway.
  if (luaL_getmetafield(L, arg, "__name") == LUA_TSTRING)
    typearg = lua_tostring(L, -1);
  else if (lua_type(L, arg) == LUA_TLIGHTUSERDATA)
    typearg = "light userdata";
  else
    typearg = luaL_typename(L, arg);
  const char *msg = lua_pushfstring(L, "%s expected, got %s", tname, typearg);
  return luaL_argerror(L, arg, msg);
}

// Pushes one string on every path, empty when no line is known, so that luaL_error can concatenate
// two values without checking.
void luaL_where(lua_State *L, int level) {
  lua_Debug ar;
  if (lua_getstack(L, level, &ar)) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushliteral(L, "");
}

int luaL_error(lua_State *L, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Level 0 is the C function that raises the error; level 1 is its caller, whose position is the
  // useful one.
  luaL_where(L, 1);
  lua_pushvfstring(L, fmt, ap);
  // Has to come before lua_error, which does not return.
  va_end(ap);
  lua_concat(L, 2);
  return lua_error(L);
}

int luaL_newmetatable(lua_State *L, const char *tname) {
  // When the name is taken, the existing value stays on top, so the caller finds one value there
  // whatever the result.
  if (luaL_getmetatable(L, tname) != LUA_TNIL) return 0;
  lua_pop(L, 1);
  lua_createtable(L, 0, 2);
  lua_pushstring(L, tname);
  lua_setfield(L, -2, "__name");
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, tname);
  return 1;
}

void luaL_setmetatable(lua_State *L, const char *tname) {
  // The type has to be registered first: an unknown name pushes nil, and setting nil would clear
  // the object's metatable.
  luaL_getmetatable(L, tname);
  lua_setmetatable(L, -2);
}

void *luaL_testudata(lua_State *L, int ud, const char *tname) {
  void *p = lua_touserdata(L, ud);
  if (p == nullptr || !lua_getmetatable(L, ud)) return nullptr;
  luaL_getmetatable(L, tname);
  // The type test is the identity of the metatable, not its name, so another table with the same
  // "__name" does not match.
  if (!lua_rawequal(L, -1, -2)) p = nullptr;
  lua_pop(L, 2);
  return p;
}

void *luaL_checkudata(lua_State *L, int ud, const char *tname) {
  void *p = luaL_testudata(L, ud, tname);
  if (p == nullptr) luaL_typeerror(L, ud, tname);
  return p;
}

// Returns the index of the match in lst, which must end with a null pointer. A default goes
// through the same search, so it has to be in the list too.
int luaL_checkoption(lua_State *L, int arg, const char *def, const char *const lst[]) {
  const char *name = def ? luaL_optstring(L, arg, def) : luaL_checkstring(L, arg);
  for (int i = 0; lst[i]; i++)
    if (strcmp(lst[i], name) == 0) return i;
  return luaL_argerror(L, arg, lua_pushfstring(L, "invalid option '%s'", name));
}

void luaL_checkstack(lua_State *L, int space, const char *msg) {
  if (!lua_checkstack(L, space)) {
    if (msg)
      luaL_error(L, "stack overflow (%s)", msg);
    else
      luaL_error(L, "stack overflow");
  }
}

void luaL_checktype(lua_State *L, int arg, int t) {
  if (lua_type(L, arg) != t) tag_error(L, arg, t);
}

void luaL_checkany(lua_State *L, int arg) {
  // An explicit nil passes; only an absent argument is refused.
  if (lua_type(L, arg) == LUA_TNONE) luaL_argerror(L, arg, "value expected");
}

const char *luaL_checklstring(lua_State *L, int arg, size_t *len) {
  // A number is converted to a string in its own stack slot, so the argument's type changes for
  // code that reads it afterwards.
  const char *s = lua_tolstring(L, arg, len);
  if (s == nullptr) tag_error(L, arg, LUA_TSTRING);
  return s;
}

const char *luaL_optlstring(lua_State *L, int arg, const char *def, size_t *len) {
  if (lua_isnoneornil(L, arg)) {
    if (len) *len = def ? strlen(def) : 0;
    return def;
  }
  return luaL_checklstring(L, arg, len);
}

lua_Number luaL_checknumber(lua_State *L, int arg) {
  int isnum;
  // A failed conversion also yields 0, so only isnum tells it from a real zero.
  lua_Number d = lua_tonumberx(L, arg, &isnum);
  if (!isnum) tag_error(L, arg, LUA_TNUMBER);
  return d;
}

lua_Number luaL_optnumber(lua_State *L, int arg, lua_Number def) {
  return lua_isnoneornil(L, arg) ? def : luaL_checknumber(L, arg);
}

lua_Integer luaL_checkinteger(lua_State *L, int arg) {
  int isnum;
  lua_Integer d = lua_tointegerx(L, arg, &isnum);
  if (!isnum) int_error(L, arg);
  return d;
}

lua_Integer luaL_optinteger(lua_State *L, int arg, lua_Integer def) {
  return lua_isnoneornil(L, arg) ? def : luaL_checkinteger(L, arg);
}

int luaL_ref(lua_State *L, int t) {
  // A stored nil would leave its slot looking unused, so nil gets a fixed reference that takes no
  // slot.
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return LUA_REFNIL;
  }
  // The pushes below would shift a relative index.
  t = lua_absindex(L, t);
  int ref;
  if (lua_rawgeti(L, t, kFreeList) == LUA_TNIL) {  // first use: start an empty list
    ref = 0;
    lua_pushinteger(L, 0);
    lua_rawseti(L, t, kFreeList);
  } else {
    ref = (int)lua_tointeger(L, -1);
  }
  lua_pop(L, 1);
  if (ref != 0) {
    // Free slots are linked through the table itself, each holding the number of the next and 0
    // ending the list. After releasing 7 and then 5, the head is 5 and slot 5 holds 7, so this
    // call returns 5 and makes 7 the head.
    lua_rawgeti(L, t, ref);  // the next free slot becomes the list's head
    lua_rawseti(L, t, kFreeList);
  } else {
    ref = (int)lua_rawlen(L, t) + 1;
  }
  lua_rawseti(L, t, ref);
  return ref;
}

void luaL_unref(lua_State *L, int t, int ref) {
  // Negative references, such as the one for nil, own no slot. Others must be released once only,
  // since a second release in a row would link the slot to itself and luaL_ref would keep handing
  // it out.
  if (ref < 0) return;
  t = lua_absindex(L, t);
  lua_rawgeti(L, t, kFreeList);
  lua_rawseti(L, t, ref);
  lua_pushinteger(L, ref);
  lua_rawseti(L, t, kFreeList);
}

int luaL_getmetafield(lua_State *L, int obj, const char *event) {
  if (!lua_getmetatable(L, obj)) return LUA_TNIL;
  lua_pushstring(L, event);
  int tt = lua_rawget(L, -2);
  // Nothing is left on the stack when the field is missing, just as when there is no metatable, so
  // callers pop only after a result other than LUA_TNIL.
  if (tt == LUA_TNIL)
    lua_pop(L, 2);
  else
    lua_remove(L, -2);
  return tt;
}

int luaL_callmeta(lua_State *L, int obj, const char *event) {
  obj = lua_absindex(L, obj);
  if (luaL_getmetafield(L, obj, event) == LUA_TNIL) return 0;
  lua_pushvalue(L, obj);
  lua_call(L, 1, 1);
  return 1;
}

lua_Integer luaL_len(lua_State *L, int idx) {
  int isnum;
  lua_len(L, idx);
  lua_Integer l = lua_tointegerx(L, -1, &isnum);
  // A "__len" metamethod can return any value, so the result needs a check.
  if (!isnum) luaL_error(L, "object length is not an integer");
  lua_pop(L, 1);
  return l;
}

const char *luaL_tolstring(lua_State *L, int idx, size_t *len) {
  // Works on pushed copies, so the original slot keeps its type, even for a number.
  idx = lua_absindex(L, idx);
  if (luaL_callmeta(L, idx, "__tostring")) {
    if (!lua_isstring(L, -1)) luaL_error(L, "'__tostring' must return a string");
  } else {
    switch (lua_type(L, idx)) {
      case LUA_TNUMBER:
        if (lua_isinteger(L, idx))
          lua_pushfstring(L, "%I", (LUAI_UACINT)lua_tointeger(L, idx));
        else
          lua_pushfstring(L, "%f", (LUAI_UACNUMBER)lua_tonumber(L, idx));
        break;
      case LUA_TSTRING: lua_pushvalue(L, idx); break;
      case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false"); break;
      case LUA_TNIL: lua_pushliteral(L, "nil"); break;
      default: {
        int tt = luaL_getmetafield(L, idx, "__name");
        const char *kind = tt == LUA_TSTRING ? lua_tostring(L, -1) : luaL_typename(L, idx);
        lua_pushfstring(L, "%s: %p", kind, lua_topointer(L, idx));
        if (tt != LUA_TNIL) lua_remove(L, -2);
        break;
      }
    }
  }
  return lua_tolstring(L, -1, len);
}

void luaL_setfuncs(lua_State *L, const luaL_Reg *l, int nup) {
  luaL_checkstack(L, nup, "too many upvalues");
  for (; l->name != nullptr; l++) {
    // The false value reserves the key until the caller sets the real one, as luaopen_base does
    // for its last two rows.
    if (l->func == nullptr) {
      lua_pushboolean(L, 0);  // a placeholder row
    } else {
      // Each push shifts the stack by one, so the same index copies the upvalues one after another
      // in order.
      for (int i = 0; i < nup; i++) lua_pushvalue(L, -nup);
      lua_pushcclosure(L, l->func, nup);
    }
    // The table lies below the nup upvalues and the new value; with no upvalues that is index -2.
    lua_setfield(L, -(nup + 2), l->name);
  }
  lua_pop(L, nup);
}

int luaL_getsubtable(lua_State *L, int idx, const char *fname) {
  if (lua_getfield(L, idx, fname) == LUA_TTABLE) return 1;
  lua_pop(L, 1);
  // Converted only after the pop, when a relative idx again refers to the table the caller meant.
  idx = lua_absindex(L, idx);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, idx, fname);
  return 0;
}

void luaL_requiref(lua_State *L, const char *modname, lua_CFunction openf, int glb) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, modname);
  // A false entry counts as not loaded, so openf runs again for it.
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    lua_pushcfunction(L, openf);
    lua_pushstring(L, modname);
    lua_call(L, 1, 1);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, modname);
  }
  lua_remove(L, -2);
  if (glb) {
    lua_pushvalue(L, -1);
    lua_setglobal(L, modname);
  }
}

void luaL_checkversion_(lua_State *L, lua_Number ver, size_t sz) {
  lua_Number v = lua_version(L);
  // The sizes are compared first, because ver is itself a lua_Number and means little if the two
  // sides disagree on that type.
  if (sz != LUAL_NUMSIZES)
    luaL_error(L, "core and library have incompatible numeric types");
  else if (v != ver)
    luaL_error(L, "version mismatch: app. needs %f, Lua core provides %f", (LUAI_UACNUMBER)ver, (LUAI_UACNUMBER)v);
}

}  // extern "C"
