// The package library: require with its searchers, package.path and cpath
// from the environment, and a search that tries each candidate through the
// qxfile streams (volumes and archives). There is no dynamic loader.
#include <cstring>

#include "libpal/os/posix/os_env.h"
#include "liblue/lualib/lua_api.h"
#include "liblue/lualib/lua_guard.h"

namespace {

constexpr char kNoDynLib[] = "dynamic libraries not enabled; check your Lua installation";
constexpr char kVerSuffix[] = "_" LUA_VERSION_MAJOR "_" LUA_VERSION_MINOR;

// Whether a module path may read the environment (the interpreter's -E
// sets the registry flag LUA_NOENV).
bool no_env(lua_State *L) {
  lua_getfield(L, LUA_REGISTRYINDEX, "LUA_NOENV");
  bool b = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return b;
}

// package[fieldname] from envname with the version suffix, else envname,
// else dft; ";;" in the variable stands for dft.
void set_path(lua_State *L, const char *fieldname, const char *envname, const char *dft) {
  const char *nver = lua_pushfstring(L, "%s%s", envname, kVerSuffix);
  const char *path = os_getenv(nver);
  if (path == nullptr) path = os_getenv(envname);
  const char *dftmark;
  if (path == nullptr || no_env(L)) {
    lua_pushstring(L, dft);
  } else if ((dftmark = strstr(path, LUA_PATH_SEP LUA_PATH_SEP)) == nullptr) {
    lua_pushstring(L, path);
  } else {
    size_t len = strlen(path);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (path < dftmark) {
      luaL_addlstring(&b, path, (size_t)(dftmark - path));
      luaL_addchar(&b, *LUA_PATH_SEP);
    }
    luaL_addstring(&b, dft);
    if (dftmark < path + len - 2) {
      luaL_addchar(&b, *LUA_PATH_SEP);
      luaL_addlstring(&b, dftmark + 2, (size_t)((path + len - 2) - dftmark));
    }
    luaL_pushresult(&b);
  }
  lua_setfield(L, -3, fieldname);
  lua_pop(L, 1);
}

// A candidate counts when it opens for reading on the program's streams.
bool readable(const char *filename) {
  qxfile_t *f = qx_fopen(filename, "r");
  if (f == nullptr) return false;
  qx_fclose(f);
  return true;
}

// The next entry of a path list whose separators were turned into NULs as
// it was walked (the previous one is put back).
char *next_filename(char **path, char *end) {
  char *name = *path;
  if (name == end) return nullptr;
  if (*name == '\0') {
    *name = *LUA_PATH_SEP;
    name++;
  }
  char *sep = strchr(name, *LUA_PATH_SEP);
  if (sep == nullptr) sep = end;
  *sep = '\0';
  *path = sep;
  return name;
}

void push_not_found(lua_State *L, const char *path) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addstring(&b, "no file '");
  luaL_addgsub(&b, path, LUA_PATH_SEP, "'\n\tno file '");
  luaL_addstring(&b, "'");
  luaL_pushresult(&b);
}

const char *search_path(lua_State *L, const char *name, const char *path, const char *sep, const char *dirsep) {
  luaL_Buffer buff;
  if (*sep != '\0' && strchr(name, *sep) != nullptr) name = luaL_gsub(L, name, sep, dirsep);
  luaL_buffinit(L, &buff);
  luaL_addgsub(&buff, path, LUA_PATH_MARK, name);
  luaL_addchar(&buff, '\0');
  char *pathname = luaL_buffaddr(&buff);
  char *endpathname = pathname + luaL_bufflen(&buff) - 1;
  const char *filename;
  while ((filename = next_filename(&pathname, endpathname)) != nullptr)
    if (readable(filename)) return lua_pushstring(L, filename);
  luaL_pushresult(&buff);
  push_not_found(L, lua_tostring(L, -1));
  return nullptr;
}

int ll_searchpath(lua_State *L) {
  const char *f = search_path(L, luaL_checkstring(L, 1), luaL_checkstring(L, 2), luaL_optstring(L, 3, "."),
                              luaL_optstring(L, 4, LUA_DIRSEP));
  if (f != nullptr) return 1;
  luaL_pushfail(L);
  lua_insert(L, -2);
  return 2;
}

const char *find_file(lua_State *L, const char *name, const char *pname, const char *dirsep) {
  lua_getfield(L, lua_upvalueindex(1), pname);
  const char *path = lua_tostring(L, -1);
  if (path == nullptr) luaL_error(L, "'package.%s' must be a string", pname);
  return search_path(L, name, path, ".", dirsep);
}

int check_load(lua_State *L, bool stat, const char *filename) {
  if (stat) {
    lua_pushstring(L, filename);  // the second argument of the loader
    return 2;
  }
  return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), filename,
                    lua_tostring(L, -1));
}

int searcher_lua(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  const char *filename = find_file(L, name, "path", LUA_DIRSEP);
  if (filename == nullptr) return 1;
  return check_load(L, luaL_loadfile(L, filename) == LUA_OK, filename);
}

// Native modules come only from the preload: a library found on the
// C path fails as the loader of a build without dynamic libraries does.
int searcher_c(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  const char *filename = find_file(L, name, "cpath", LUA_DIRSEP);
  if (filename == nullptr) return 1;
  lua_pushstring(L, kNoDynLib);
  return check_load(L, false, filename);
}

int searcher_croot(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  const char *p = strchr(name, '.');
  if (p == nullptr) return 0;
  lua_pushlstring(L, name, (size_t)(p - name));
  const char *filename = find_file(L, lua_tostring(L, -1), "cpath", LUA_DIRSEP);
  if (filename == nullptr) return 1;
  lua_pushstring(L, kNoDynLib);
  return check_load(L, false, filename);
}

int searcher_preload(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  if (lua_getfield(L, -1, name) == LUA_TNIL) {
    lua_pushfstring(L, "no field package.preload['%s']", name);
    return 1;
  }
  lua_pushliteral(L, ":preload:");
  return 2;
}

void find_loader(lua_State *L, const char *name) {
  luaL_Buffer msg;
  if (lua_getfield(L, lua_upvalueindex(1), "searchers") != LUA_TTABLE)
    luaL_error(L, "'package.searchers' must be a table");
  luaL_buffinit(L, &msg);
  for (int i = 1;; i++) {
    luaL_addstring(&msg, "\n\t");
    if (lua_rawgeti(L, 3, i) == LUA_TNIL) {
      lua_pop(L, 1);
      luaL_buffsub(&msg, 2);
      luaL_pushresult(&msg);
      luaL_error(L, "module '%s' not found:%s", name, lua_tostring(L, -1));
    }
    lua_pushstring(L, name);
    lua_call(L, 1, 2);
    if (lua_isfunction(L, -2)) return;
    if (lua_isstring(L, -2)) {
      lua_pop(L, 1);
      luaL_addvalue(&msg);
    } else {
      lua_pop(L, 2);
      luaL_buffsub(&msg, 2);
    }
  }
}

int ll_require(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, 2, name);
  if (lua_toboolean(L, -1)) return 1;  // already loaded
  lua_pop(L, 1);
  find_loader(L, name);
  lua_rotate(L, -2, 1);   // loader data below the loader
  lua_pushvalue(L, 1);    // the name and the data are the loader's arguments
  lua_pushvalue(L, -3);
  lua_call(L, 2, 1);
  if (!lua_isnil(L, -1))
    lua_setfield(L, 2, name);
  else
    lua_pop(L, 1);
  if (lua_getfield(L, 2, name) == LUA_TNIL) {  // the module set no value
    lua_pushboolean(L, 1);
    lua_copy(L, -1, -2);
    lua_setfield(L, 2, name);
  }
  lua_rotate(L, -2, 1);
  return 2;
}

int ll_loadlib(lua_State *L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  luaL_pushfail(L);
  lua_pushstring(L, kNoDynLib);
  lua_pushliteral(L, "open");
  return 3;
}

const luaL_Reg pk_funcs[] = {
    {"loadlib", lua_guarded<ll_loadlib>}, {"searchpath", lua_guarded<ll_searchpath>},
    {"preload", nullptr},    {"cpath", nullptr},
    {"path", nullptr},       {"searchers", nullptr},
    {"loaded", nullptr},     {nullptr, nullptr},
};

void create_searchers(lua_State *L) {
  static const lua_CFunction searchers[] = {searcher_preload, lua_guarded<searcher_lua>, lua_guarded<searcher_c>,
                                            lua_guarded<searcher_croot>, nullptr};
  lua_createtable(L, sizeof searchers / sizeof searchers[0] - 1, 0);
  for (int i = 0; searchers[i] != nullptr; i++) {
    lua_pushvalue(L, -2);  // the package table is each searcher's upvalue
    lua_pushcclosure(L, searchers[i], 1);
    lua_rawseti(L, -2, i + 1);
  }
  lua_setfield(L, -2, "searchers");
}

}  // namespace

extern "C" int luaopen_package(lua_State *L) {
  luaL_newlib(L, pk_funcs);
  create_searchers(L);
  set_path(L, "path", "LUA_PATH", LUA_PATH_DEFAULT);
  set_path(L, "cpath", "LUA_CPATH", LUA_CPATH_DEFAULT);
  lua_pushliteral(L, LUA_DIRSEP "\n" LUA_PATH_SEP "\n" LUA_PATH_MARK "\n" LUA_EXEC_DIR "\n" "-" "\n");
  lua_setfield(L, -2, "config");
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_setfield(L, -2, "loaded");
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_setfield(L, -2, "preload");
  lua_pushglobaltable(L);
  lua_pushvalue(L, -2);
  static const luaL_Reg ll_funcs[] = {{"require", lua_guarded<ll_require>}, {nullptr, nullptr}};
  luaL_setfuncs(L, ll_funcs, 1);  // require gets the package table as upvalue
  lua_pop(L, 1);
  return 1;
}
