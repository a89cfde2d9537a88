// The module table of "lsqlcipher": open, open_memory, version, complete and
// the result codes; the three metatables and the library's global clean-up.
#include "liblue2/lsqlcipher/lsq_int.h"
#include "liblue2/lsqlcipher/lsqlcipher.h"

namespace {

struct code_row {
  const char *name;
  int code;
};

// Copied into the module table by luaopen_lsqlcipher, so scripts can compare returned codes by
// name.
constexpr code_row kCodes[] = {
    {"OK", SQLITE_OK},           {"ERROR", SQLITE_ERROR},   {"INTERNAL", SQLITE_INTERNAL},
    {"PERM", SQLITE_PERM},       {"ABORT", SQLITE_ABORT},   {"BUSY", SQLITE_BUSY},
    {"LOCKED", SQLITE_LOCKED},   {"NOMEM", SQLITE_NOMEM},   {"READONLY", SQLITE_READONLY},
    {"INTERRUPT", SQLITE_INTERRUPT}, {"IOERR", SQLITE_IOERR}, {"CORRUPT", SQLITE_CORRUPT},
    {"NOTFOUND", SQLITE_NOTFOUND}, {"FULL", SQLITE_FULL},   {"CANTOPEN", SQLITE_CANTOPEN},
    {"PROTOCOL", SQLITE_PROTOCOL}, {"EMPTY", SQLITE_EMPTY}, {"SCHEMA", SQLITE_SCHEMA},
    {"TOOBIG", SQLITE_TOOBIG},   {"CONSTRAINT", SQLITE_CONSTRAINT}, {"MISMATCH", SQLITE_MISMATCH},
    {"MISUSE", SQLITE_MISUSE},   {"NOLFS", SQLITE_NOLFS},   {"AUTH", SQLITE_AUTH},
    {"FORMAT", SQLITE_FORMAT},   {"RANGE", SQLITE_RANGE},   {"NOTADB", SQLITE_NOTADB},
    {"ROW", SQLITE_ROW},         {"DONE", SQLITE_DONE},
};

// Opens `name`; on failure returns nil, the result code and the message.
int open_db(lua_State *L, const char *name) {
  // The userdata, its metatable and the value table are made before the library opens anything:
  // each of these steps can raise a memory error, which would otherwise lose an open handle.
  lsq_db *d = static_cast<lsq_db *>(lua_newuserdatauv(L, sizeof(lsq_db), 0));
  *d = lsq_db{nullptr, L, nullptr, LUA_NOREF, 0, 0, 0, 0};
  luaL_setmetatable(L, LSQ_DB_MT);
  lua_newtable(L);
  d->vals = luaL_ref(L, LUA_REGISTRYINDEX);
  sqlite3 *db = nullptr;
  int rc = sqlite3_open(name, &db);
  if (rc != SQLITE_OK) {
    lua_pushnil(L);
    // The library normally returns a handle even when opening fails, and it carries the precise
    // error; the handle is null only when it could not be allocated, and then `rc` alone has to
    // serve.
    lua_pushinteger(L, db ? sqlite3_errcode(db) : rc);
    lua_pushstring(L, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // Closed only after the message is pushed, since that text belongs to the handle and Lua has
    // its own copy by now.
    sqlite3_close(db);
    return 3;  // the userdata, never opened, is collected as a closed database
  }
  d->db = db;
  return 1;
}

int l_open(lua_State *L) { return open_db(L, luaL_checkstring(L, 1)); }

int l_open_memory(lua_State *L) { return open_db(L, ":memory:"); }

int l_version(lua_State *L) {
  lua_pushstring(L, sqlite3_libversion());
  return 1;
}

int l_complete(lua_State *L) {
  // Tests only whether the text ends in a finished statement, not its syntax: "SELECT 1;" gives
  // true, "SELECT 1" false.
  lua_pushboolean(L, sqlite3_complete(luaL_checkstring(L, 1)));
  return 1;
}

const luaL_Reg kModule[] = {
    {"open", l_open},
    {"open_memory", l_open_memory},
    {"version", l_version},
    {"complete", l_complete},
    {nullptr, nullptr},
};

// A metatable `name` with the metamethods `meta` and an __index table of the
// method rows.
void new_class(lua_State *L, const char *name, const luaL_Reg *meta, const luaL_Reg *m1, const luaL_Reg *m2) {
  luaL_newmetatable(L, name);
  if (meta) luaL_setfuncs(L, meta, 0);
  lua_newtable(L);
  luaL_setfuncs(L, m1, 0);
  // Merged into the same table, so a name present in both lists would resolve to the `m2`
  // function.
  if (m2) luaL_setfuncs(L, m2, 0);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
}

}  // namespace

// Raises an error for any other type of value but accepts a closed database, which close, isopen
// and the collector depend on.
lsq_db *lsq_to_db(lua_State *L, int idx) { return static_cast<lsq_db *>(luaL_checkudata(L, idx, LSQ_DB_MT)); }

lsq_db *lsq_check_db(lua_State *L, int idx) {
  lsq_db *d = lsq_to_db(L, idx);
  if (d->db == nullptr) luaL_error(L, "attempt to use closed sqlite database");
  return d;
}

lsq_stmt *lsq_to_stmt(lua_State *L, int idx) { return static_cast<lsq_stmt *>(luaL_checkudata(L, idx, LSQ_STMT_MT)); }

lsq_stmt *lsq_check_stmt(lua_State *L, int idx) {
  lsq_stmt *s = lsq_to_stmt(L, idx);
  if (s->vm == nullptr) luaL_error(L, "attempt to use closed sqlite statement");
  return s;
}

void lsq_push_vals(lua_State *L, lsq_db *d) { lua_rawgeti(L, LUA_REGISTRYINDEX, d->vals); }

int lsq_store(lua_State *L, lsq_db *d) {
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return 0;
  }
  // The table is pushed above the value and then swapped below it, because luaL_ref pops its value
  // from the top. The key is positive, which leaves 0 free to mean none.
  lsq_push_vals(L, d);
  lua_insert(L, -2);
  int key = luaL_ref(L, -2);
  lua_pop(L, 1);
  return key;
}

void lsq_unstore(lua_State *L, lsq_db *d, int key) {
  // Lets callers pass an unset key or a database whose value table is already gone.
  if (key <= 0 || d->vals == LUA_NOREF) return;
  lsq_push_vals(L, d);
  luaL_unref(L, -1, key);
  lua_pop(L, 1);
}

// Pushes exactly one value on either path, so callers can count on fixed stack positions.
void lsq_fetch(lua_State *L, lsq_db *d, int key) {
  if (key <= 0) {
    lua_pushnil(L);
    return;
  }
  lsq_push_vals(L, d);
  lua_rawgeti(L, -1, key);
  lua_remove(L, -2);
}

extern "C" int luaopen_lsqlcipher(lua_State *L) {
  // The metatables must be registered before open can run, as luaL_setmetatable looks them up by
  // name.
  new_class(L, LSQ_DB_MT, lsq_db_meta, lsq_db_methods, lsq_db_func_methods);
  new_class(L, LSQ_STMT_MT, lsq_stmt_meta, lsq_stmt_methods, nullptr);
  new_class(L, LSQ_CTX_MT, nullptr, lsq_ctx_methods, nullptr);
  luaL_newlib(L, kModule);
  for (const code_row &c : kCodes) {
    lua_pushinteger(L, c.code);
    lua_setfield(L, -2, c.name);
  }
  return 1;
}

// Meant for the end of the process: the library requires all connections to be closed before its
// shutdown.
extern "C" int lsqlcipher_cleanup(void) { return sqlite3_shutdown(); }
