// Database methods of "lsqlcipher": exec, prepare, the row iterators, close,
// the state queries, key and rekey, and collection of a forgotten database.
#include <climits>

#include "liblue2/lsqlcipher/lsq_int.h"

namespace {

// What the exec callback needs: the state, the stack slots of the function
// and its data, and whether the function raised (its error is then on top).
struct exec_info {
  lua_State *L;
  int fn, ud;
  bool failed;
  int n;
  char **vals, **names;
};

// Runs in protected mode: builds the value and name tables and calls the function.
int exec_call(lua_State *L) {
  exec_info *e = static_cast<exec_info *>(lua_touserdata(L, 1));
  lua_pushvalue(L, 2);  // the function
  lua_pushvalue(L, 3);  // its data
  lua_pushinteger(L, e->n);
  lua_createtable(L, e->n, 0);
  for (int i = 0; i < e->n; ++i) {
    if (e->vals[i]) lua_pushstring(L, e->vals[i]);
    else lua_pushnil(L);
    lua_rawseti(L, -2, i + 1);
  }
  lua_createtable(L, e->n, 0);
  for (int i = 0; i < e->n; ++i) {
    lua_pushstring(L, e->names[i]);
    lua_rawseti(L, -2, i + 1);
  }
  lua_call(L, 4, 1);
  return 1;
}

// A non-zero number returned by the function stops the statement (ABORT).
int exec_cb(void *p, int n, char **vals, char **names) {
  exec_info *e = static_cast<exec_info *>(p);
  lua_State *L = e->L;
  if (!lua_checkstack(L, 5)) return 1;
  e->n = n;
  e->vals = vals;
  e->names = names;
  lua_pushcfunction(L, exec_call);
  lua_pushlightuserdata(L, e);
  lua_pushvalue(L, e->fn);  // slots of exec's own frame, which is the running one
  lua_pushvalue(L, e->ud);
  if (lua_pcall(L, 3, 1, 0) != LUA_OK) {
    e->failed = true;  // the error value stays on the stack and is raised after exec
    return 1;
  }
  int isnum = 0;
  lua_Number r = lua_tonumberx(L, -1, &isnum);
  lua_pop(L, 1);
  return isnum && r != 0;
}

int db_exec(lua_State *L) {
  lsq_db *d = lsq_check_db(L, 1);
  const char *sql = luaL_checkstring(L, 2);
  lua_settop(L, 4);
  exec_info e{L, 3, 4, false, 0, nullptr, nullptr};
  bool with_cb = !lua_isnil(L, 3);
  if (with_cb) luaL_checktype(L, 3, LUA_TFUNCTION);
  lua_State *was = lsq_enter(d, L);
  int rc = sqlite3_exec(d->db, sql, with_cb ? exec_cb : nullptr, &e, nullptr);
  lsq_leave(d, was);
  if (e.failed) return lua_error(L);
  lua_pushinteger(L, rc);
  return 1;
}

// Compiles the first statement of `sql`; nil and the result code on failure.
int db_prepare(lua_State *L) {
  lsq_db *d = lsq_check_db(L, 1);
  size_t len;
  const char *sql = luaL_checklstring(L, 2, &len);
  lsq_stmt *s = lsq_new_stmt(L, 1, d, false);
  int rc = lsq_prepare(L, s, sql, len);
  if (s->vm == nullptr) {
    lua_pushnil(L);
    lua_pushinteger(L, rc);
    return 2;
  }
  return 1;
}

// The iterators of the database run over a statement of their own, finalized
// when the rows end (or when the loop's statement is collected).
int db_iter(lua_State *L, lua_CFunction iter) {
  lsq_db *d = lsq_check_db(L, 1);
  size_t len;
  const char *sql = luaL_checklstring(L, 2, &len);
  lua_pushcfunction(L, iter);
  lsq_stmt *s = lsq_new_stmt(L, 1, d, true);
  int rc = lsq_prepare(L, s, sql, len);
  if (rc != SQLITE_OK) return luaL_error(L, "%s", sqlite3_errmsg(d->db));
  if (s->vm == nullptr) return luaL_error(L, "no statement in SQL text");
  return 2;
}

int db_nrows(lua_State *L) { return db_iter(L, lsq_iter_nrows); }
int db_rows(lua_State *L) { return db_iter(L, lsq_iter_rows); }
int db_urows(lua_State *L) { return db_iter(L, lsq_iter_urows); }

// Finalizes every statement, then closes; the value table goes with the handle.
int close_db(lua_State *L, lsq_db *d, bool collecting) {
  while (d->stmts) lsq_finalize(L, d->stmts);
  d->L = L;
  int rc = sqlite3_close(d->db);
  if (rc != SQLITE_OK && collecting) rc = sqlite3_close_v2(d->db);
  if (rc == SQLITE_OK) {
    d->db = nullptr;
    luaL_unref(L, LUA_REGISTRYINDEX, d->vals);
    d->vals = LUA_NOREF;
  }
  return rc;
}

int db_close(lua_State *L) {
  lsq_db *d = lsq_to_db(L, 1);
  int rc = SQLITE_OK;
  if (d->db) {
    if (d->running) return luaL_error(L, "attempt to close a database while its statement runs");
    rc = close_db(L, d, false);
  }
  lua_pushinteger(L, rc);
  return 1;
}

int db_gc(lua_State *L) {
  lsq_db *d = lsq_to_db(L, 1);
  if (d->db) close_db(L, d, true);
  if (d->vals != LUA_NOREF) {
    luaL_unref(L, LUA_REGISTRYINDEX, d->vals);
    d->vals = LUA_NOREF;
  }
  return 0;
}

int db_tostring(lua_State *L) {
  lsq_db *d = lsq_to_db(L, 1);
  if (d->db) lua_pushfstring(L, "sqlite database (%p)", static_cast<void *>(d));
  else lua_pushfstring(L, "sqlite database (closed)");
  return 1;
}

int db_isopen(lua_State *L) {
  lua_pushboolean(L, lsq_to_db(L, 1)->db != nullptr);
  return 1;
}

int db_errcode(lua_State *L) {
  lua_pushinteger(L, sqlite3_errcode(lsq_check_db(L, 1)->db));
  return 1;
}

int db_errmsg(lua_State *L) {
  lua_pushstring(L, sqlite3_errmsg(lsq_check_db(L, 1)->db));
  return 1;
}

int db_changes(lua_State *L) {
  lua_pushinteger(L, sqlite3_changes(lsq_check_db(L, 1)->db));
  return 1;
}

int db_total_changes(lua_State *L) {
  lua_pushinteger(L, sqlite3_total_changes(lsq_check_db(L, 1)->db));
  return 1;
}

int db_last_insert_rowid(lua_State *L) {
  lua_pushinteger(L, sqlite3_last_insert_rowid(lsq_check_db(L, 1)->db));
  return 1;
}

int db_busy_timeout(lua_State *L) {
  lsq_db *d = lsq_check_db(L, 1);
  lua_Integer ms = luaL_checkinteger(L, 2);
  lua_pushinteger(L, sqlite3_busy_timeout(d->db, ms > INT_MAX ? INT_MAX : ms < INT_MIN ? INT_MIN : static_cast<int>(ms)));
  return 1;
}

int db_interrupt(lua_State *L) {
  sqlite3_interrupt(lsq_check_db(L, 1)->db);
  return 0;
}

int db_filename(lua_State *L) {
  lsq_db *d = lsq_check_db(L, 1);
  const char *f = sqlite3_db_filename(d->db, luaL_optstring(L, 2, "main"));
  if (f) lua_pushstring(L, f);
  else lua_pushnil(L);
  return 1;
}

// True when schema `name` keeps its journal in write-ahead-log mode. The
// schema is an identifier, quoted with its quotes doubled (%w).
bool in_wal_mode(sqlite3 *db, const char *name) {
  char *sql = sqlite3_mprintf("PRAGMA \"%w\".journal_mode", name);
  if (!sql) return false;
  sqlite3_stmt *vm = nullptr;
  bool wal = false;
  if (sqlite3_prepare_v2(db, sql, -1, &vm, nullptr) == SQLITE_OK && sqlite3_step(vm) == SQLITE_ROW) {
    const unsigned char *mode = sqlite3_column_text(vm, 0);
    wal = mode && sqlite3_stricmp(reinterpret_cast<const char *>(mode), "wal") == 0;
  }
  sqlite3_finalize(vm);
  sqlite3_free(sql);
  return wal;
}

// key/rekey: the key must be a string; the schema is a string or a number
// (as its text), anything else means "main". The key is never logged.
int key_common(lua_State *L, bool rekey) {
  lsq_db *d = lsq_check_db(L, 1);
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushliteral(L, "key is not a string");
    return lua_error(L);
  }
  size_t n;
  const char *key = lua_tolstring(L, 2, &n);
  if (n > INT_MAX) return luaL_error(L, "key too long");
  const char *name = "main";
  int t = lua_type(L, 3);
  if (t == LUA_TSTRING || t == LUA_TNUMBER) name = lua_tostring(L, 3);
  int len = static_cast<int>(n);
  lua_State *was = lsq_enter(d, L);
  // Re-encrypting under a write-ahead log would leave frames of the old key
  // in the log beside pages of the new one: refused, as an error result.
  int rc = !rekey ? sqlite3_key_v2(d->db, name, key, len)
           : in_wal_mode(d->db, name) ? SQLITE_ERROR
                                      : sqlite3_rekey_v2(d->db, name, key, len);
  lsq_leave(d, was);
  lua_pushinteger(L, rc);
  return 1;
}

int db_key(lua_State *L) { return key_common(L, false); }
int db_rekey(lua_State *L) { return key_common(L, true); }

}  // namespace

const luaL_Reg lsq_db_meta[] = {
    {"__gc", db_gc},
    {"__tostring", db_tostring},
    {nullptr, nullptr},
};

const luaL_Reg lsq_db_methods[] = {
    {"exec", db_exec},
    {"prepare", db_prepare},
    {"nrows", db_nrows},
    {"rows", db_rows},
    {"urows", db_urows},
    {"close", db_close},
    {"isopen", db_isopen},
    {"errcode", db_errcode},
    {"errmsg", db_errmsg},
    {"changes", db_changes},
    {"total_changes", db_total_changes},
    {"last_insert_rowid", db_last_insert_rowid},
    {"busy_timeout", db_busy_timeout},
    {"interrupt", db_interrupt},
    {"db_filename", db_filename},
    {"key", db_key},
    {"rekey", db_rekey},
    {nullptr, nullptr},
};
