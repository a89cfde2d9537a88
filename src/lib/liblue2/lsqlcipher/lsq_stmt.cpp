// Statement methods of "lsqlcipher": stepping, binding values as parameters,
// reading columns, the row iterators, finalizing and collection.
#include <climits>

#include "liblue2/lsqlcipher/lsq_int.h"

namespace {

// Uservalue slots of a statement: its database, and the column names that
// nrows uses as keys (made on the first row).
constexpr int kUvDb = 1;
constexpr int kUvNames = 2;

// The new statement becomes the head of its database's list. Linking it twice would make it its
// own neighbour, so lsq_prepare links once, after a compile that gave a vm.
void link(lsq_db *d, lsq_stmt *s) {
  s->prev = nullptr;
  s->next = d->stmts;
  if (d->stmts) d->stmts->prev = s;
  d->stmts = s;
}

// Expects a statement that is on the list. One without a predecessor is taken for the head, so
// calling this for a statement that was never linked would set the head to null and drop the
// others. s->db must still be set here.
void unlink(lsq_stmt *s) {
  if (s->prev) s->prev->next = s->next;
  else if (s->db) s->db->stmts = s->next;
  if (s->next) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
}

// Columns count from 0 here, unlike in the tables of the row functions: with three columns 0 to 2
// pass, and get_value(0) reads what get_values stores at 1.
int column_index(lua_State *L, lsq_stmt *s, int arg) {
  lua_Integer i = luaL_checkinteger(L, arg);
  luaL_argcheck(L, i >= 0 && i < sqlite3_column_count(s->vm), arg, "column index out of range");
  return static_cast<int>(i);
}

// The range test comes before the cast because 4294967297 cut to an int would be 1 and bind the
// wrong parameter.
int param_index(lua_State *L, int arg) {
  lua_Integer i = luaL_checkinteger(L, arg);
  return i < 1 || i > INT_MAX ? 0 : static_cast<int>(i);  // 0 makes the library answer RANGE
}

// The row as a table keyed by column names.
void push_named_row(lua_State *L, int sidx, lsq_stmt *s) {
  int n = sqlite3_column_count(s->vm);
  luaL_checkstack(L, 4, "too many columns");
  // The cached names serve as long as their count matches the column count; otherwise the list is
  // rebuilt and stored in the user value, so later rows need not make the name strings again.
  if (lua_getiuservalue(L, sidx, kUvNames) != LUA_TTABLE || static_cast<int>(lua_rawlen(L, -1)) != n) {
    lua_pop(L, 1);
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; ++i) {
      lua_pushstring(L, sqlite3_column_name(s->vm, i));
      lua_rawseti(L, -2, i + 1);
    }
    lua_pushvalue(L, -1);
    lua_setiuservalue(L, sidx, kUvNames);
  }
  lua_createtable(L, 0, n);
  for (int i = 0; i < n; ++i) {
    lua_rawgeti(L, -2, i + 1);
    lsq_push_column(L, s->vm, i);
    // A NULL column sets nil, which leaves its name absent from the row. Of two columns with the
    // same name the later one decides.
    lua_rawset(L, -3);
  }
  lua_remove(L, -2);
}

void push_array_row(lua_State *L, lsq_stmt *s) {
  int n = sqlite3_column_count(s->vm);
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    lsq_push_column(L, s->vm, i);
    lua_rawseti(L, -2, i + 1);
  }
}

int push_values(lua_State *L, lsq_stmt *s) {
  int n = sqlite3_column_count(s->vm);
  luaL_checkstack(L, n, "too many columns");
  for (int i = 0; i < n; ++i) lsq_push_column(L, s->vm, i);
  return n;
}

// sqlite3_reset repeats the error of the last step, if it had one, and leaves bound values in
// place. st_reset hands the code to the script, while iter_step drops it.
int reset(lua_State *L, lsq_stmt *s) {
  lua_State *was = lsq_enter(s->db, L);
  int rc = sqlite3_reset(s->vm);
  lsq_leave(s->db, was);
  return rc;
}

enum RowKind { kNamed, kArray, kValues };

// One step of a loop over a statement: the row, or nothing at the end. A
// database's own statement is finalized at the end or on an error; a
// script's statement is reset so that it can run again.
int iter_step(lua_State *L, RowKind kind) {
  lsq_stmt *s = lsq_check_stmt(L, 1);
  int rc = lsq_step(L, s);
  if (rc == SQLITE_ROW) {
    if (kind == kNamed) push_named_row(L, 1, s);
    else if (kind == kArray) push_array_row(L, s);
    else return push_values(L, s);
    return 1;
  }
  if (rc == SQLITE_DONE) {
    if (s->owned) lsq_finalize(L, s);
    else reset(L, s);
    return 0;
  }
  // The message is copied to the Lua stack first: after finalizing, the vm that leads to the
  // database handle is gone, and a reset could change the text.
  lua_pushstring(L, sqlite3_errmsg(sqlite3_db_handle(s->vm)));
  if (s->owned) lsq_finalize(L, s);
  else reset(L, s);
  return lua_error(L);
}

int st_step(lua_State *L) {
  lsq_stmt *s = lsq_check_stmt(L, 1);
  lua_pushinteger(L, lsq_step(L, s));
  return 1;
}

// running is set while sqlite3_step is on the C stack. A callback made from there could otherwise
// free or rewind the vm that SQLite is still using.
void check_idle(lua_State *L, lsq_stmt *s) {
  if (s->running) luaL_error(L, "attempt to reset or finalize a running sqlite statement");
}

int st_reset(lua_State *L) {
  lsq_stmt *s = lsq_check_stmt(L, 1);
  check_idle(L, s);
  lua_pushinteger(L, reset(L, s));
  return 1;
}

int st_finalize(lua_State *L) {
  // Tests vm itself, so that finalizing a closed statement answers SQLITE_OK.
  lsq_stmt *s = lsq_to_stmt(L, 1);
  int rc = SQLITE_OK;
  if (s->vm) {
    check_idle(L, s);
    rc = lsq_finalize(L, s);
  }
  lua_pushinteger(L, rc);
  return 1;
}

int st_gc(lua_State *L) {
  lsq_stmt *s = lsq_to_stmt(L, 1);
  // A closed or never compiled statement has a null vm and is not on the list. It must be skipped,
  // since lsq_finalize relies on both the database pointer and the links.
  if (s->vm) lsq_finalize(L, s);
  return 0;
}

int st_tostring(lua_State *L) {
  lsq_stmt *s = lsq_to_stmt(L, 1);
  if (s->vm) lua_pushfstring(L, "sqlite statement (%p)", static_cast<void *>(s));
  else lua_pushliteral(L, "sqlite statement (closed)");
  return 1;
}

int st_isopen(lua_State *L) {
  lua_pushboolean(L, lsq_to_stmt(L, 1)->vm != nullptr);
  return 1;
}

int st_bind(lua_State *L) {
  lsq_stmt *s = lsq_check_stmt(L, 1);
  int n = param_index(L, 2);
  luaL_checkany(L, 3);
  lua_pushinteger(L, lsq_bind_value(L, s->vm, n, 3));
  return 1;
}

int st_bind_blob(lua_State *L) {
  lsq_stmt *s = lsq_check_stmt(L, 1);
  int n = param_index(L, 2);
  size_t len;
  const char *b = luaL_checklstring(L, 3, &len);
  // The length is explicit, so embedded zero bytes survive. SQLITE_TRANSIENT makes SQLite copy the
  // bytes, since the Lua string may be collected before the statement runs.
  lua_pushinteger(L, sqlite3_bind_blob64(s->vm, n, b, len, SQLITE_TRANSIENT));
  return 1;
}

int st_bind_values(lua_State *L) {
  lsq_stmt *s = lsq_check_stmt(L, 1);
  // The statement itself takes index 1, so bind_values(a, b) has a top of 3 and gives 2 values;
  // parameter 1 then comes from index 2.
  int given = lua_gettop(L) - 1;
  int want = sqlite3_bind_parameter_count(s->vm);
  if (given != want) return luaL_error(L, "incorrect number of parameters to bind (%d given, %d to bind)", given, want);
  for (int i = 1; i <= given; ++i) {
    int rc = lsq_bind_value(L, s->vm, i, i + 1);
    // Stops at the first failure; parameters bound before it keep their new values.
    if (rc != SQLITE_OK) {
      lua_pushinteger(L, rc);
      return 1;
    }
  }
  lua_pushinteger(L, SQLITE_OK);
  return 1;
}

// Named parameters (":x", "$x", "@x") take the table's field of the name
// without its mark; nameless ones ("?") take the field of their number.
int st_bind_names(lua_State *L) {
  lsq_stmt *s = lsq_check_stmt(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  int n = sqlite3_bind_parameter_count(s->vm);
  for (int i = 1; i <= n; ++i) {
    const char *name = sqlite3_bind_parameter_name(s->vm, i);
    // For ":x" the field is "x". A numbered parameter such as "?5" has a name too, but takes the
    // other branch and reads field 5. A missing field is nil and so binds NULL.
    if (name && name[0] != '?') lua_getfield(L, 2, name + 1);
    else lua_geti(L, 2, i);
    int rc = lsq_bind_value(L, s->vm, i, lua_gettop(L));
    lua_pop(L, 1);
    if (rc != SQLITE_OK) {
      lua_pushinteger(L, rc);
      return 1;
    }
  }
  lua_pushinteger(L, SQLITE_OK);
  return 1;
}

int st_bind_parameter_count(lua_State *L) {
  lua_pushinteger(L, sqlite3_bind_parameter_count(lsq_check_stmt(L, 1)->vm));
  return 1;
}

int st_get_value(lua_State *L) {
  lsq_stmt *s = lsq_check_stmt(L, 1);
  lsq_push_column(L, s->vm, column_index(L, s, 2));
  return 1;
}

int st_get_values(lua_State *L) {
  push_array_row(L, lsq_check_stmt(L, 1));
  return 1;
}

int st_get_named_values(lua_State *L) {
  lsq_stmt *s = lsq_check_stmt(L, 1);
  push_named_row(L, 1, s);
  return 1;
}

int st_get_names(lua_State *L) {
  lsq_stmt *s = lsq_check_stmt(L, 1);
  int n = sqlite3_column_count(s->vm);
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    lua_pushstring(L, sqlite3_column_name(s->vm, i));
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

// The declared types of the columns ("" for a column of an expression).
int st_get_types(lua_State *L) {
  lsq_stmt *s = lsq_check_stmt(L, 1);
  int n = sqlite3_column_count(s->vm);
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    const char *t = sqlite3_column_decltype(s->vm, i);
    lua_pushstring(L, t ? t : "");
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int st_columns(lua_State *L) {
  lua_pushinteger(L, sqlite3_column_count(lsq_check_stmt(L, 1)->vm));
  return 1;
}

// Returns the iterator and the statement, the first two values of a generic for, which then passes
// the statement back as argument 1 at each step.
int st_iter(lua_State *L, lua_CFunction f) {
  lsq_check_stmt(L, 1);
  lua_pushcfunction(L, f);
  lua_pushvalue(L, 1);
  return 2;
}

int st_nrows(lua_State *L) { return st_iter(L, lsq_iter_nrows); }
int st_rows(lua_State *L) { return st_iter(L, lsq_iter_rows); }
int st_urows(lua_State *L) { return st_iter(L, lsq_iter_urows); }

}  // namespace

lsq_stmt *lsq_new_stmt(lua_State *L, int dbidx, lsq_db *d, bool owned) {
  // vm stays null until lsq_prepare. The fields are filled before the metatable is set, so st_gc
  // finds a valid object even if nothing is ever compiled.
  lsq_stmt *s = static_cast<lsq_stmt *>(lua_newuserdatauv(L, sizeof(lsq_stmt), 2));
  *s = lsq_stmt{nullptr, d, nullptr, nullptr, 0, owned};
  luaL_setmetatable(L, LSQ_STMT_MT);
  lua_pushvalue(L, dbidx);
  // Keeps the database object from being collected while the statement lives, since s->db is a
  // plain pointer that Lua does not see.
  lua_setiuservalue(L, -2, kUvDb);
  return s;
}

int lsq_prepare(lua_State *L, lsq_stmt *s, const char *sql, size_t len) {
  lua_State *was = lsq_enter(s->db, L);  // a busy handler may run
  // Just the first SQL statement of the text is compiled, and no tail is asked for. A length above
  // INT_MAX does not fit the parameter, so -1 makes SQLite read up to the zero byte.
  int rc = sqlite3_prepare_v2(s->db->db, sql, len > INT_MAX ? -1 : static_cast<int>(len), &s->vm, nullptr);
  lsq_leave(s->db, was);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s->vm);
    s->vm = nullptr;
  }
  // Empty text or a lone comment compiles with SQLITE_OK to a null vm; such a statement stays off
  // the list.
  if (s->vm) link(s->db, s);
  return rc;
}

// The order matters: unlink needs s->db to move the head of the list, so that pointer is cleared
// last. Afterwards vm and db are both null, which marks the statement as closed.
int lsq_finalize(lua_State *L, lsq_stmt *s) {
  lua_State *was = lsq_enter(s->db, L);
  int rc = sqlite3_finalize(s->vm);
  lsq_leave(s->db, was);
  s->vm = nullptr;
  unlink(s);
  s->db = nullptr;
  return rc;
}

// A callback may run while SQLite steps, and the running flag then refuses a nested step, reset or
// finalize of this statement. The value from lsq_enter goes back through lsq_leave, so nested
// calls unwind in order.
int lsq_step(lua_State *L, lsq_stmt *s) {
  if (s->running) luaL_error(L, "attempt to step a running sqlite statement");
  lua_State *was = lsq_enter(s->db, L);
  s->running = 1;
  int rc = sqlite3_step(s->vm);
  s->running = 0;
  lsq_leave(s->db, was);
  return rc;
}

void lsq_push_column(lua_State *L, sqlite3_stmt *vm, int i) {
  switch (sqlite3_column_type(vm, i)) {
    case SQLITE_INTEGER:
      lua_pushinteger(L, sqlite3_column_int64(vm, i));
      break;
    case SQLITE_FLOAT:
      lua_pushnumber(L, sqlite3_column_double(vm, i));
      break;
    case SQLITE_TEXT: {
      const char *t = reinterpret_cast<const char *>(sqlite3_column_text(vm, i));
      // The text is fetched before the byte count, so that the count is that of the UTF-8 form.
      lua_pushlstring(L, t, static_cast<size_t>(sqlite3_column_bytes(vm, i)));
      break;
    }
    case SQLITE_BLOB: {
      const char *b = static_cast<const char *>(sqlite3_column_blob(vm, i));
      // A zero-length blob has a null pointer and count 0 and becomes an empty string, distinct
      // from NULL, which becomes nil below.
      lua_pushlstring(L, b, static_cast<size_t>(sqlite3_column_bytes(vm, i)));
      break;
    }
    default:
      lua_pushnil(L);
  }
}

int lsq_bind_value(lua_State *L, sqlite3_stmt *vm, int n, int idx) {
  // Switching on the actual type keeps the string "12" as text, where Lua's own conversions would
  // accept it as a number.
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
    case LUA_TNONE:
      return sqlite3_bind_null(vm, n);
    case LUA_TBOOLEAN:
      return sqlite3_bind_int(vm, n, lua_toboolean(L, idx));
    case LUA_TNUMBER:
      // Integers keep all 64 bits this way; as a double, 9007199254740993 would turn into
      // 9007199254740992.
      if (lua_isinteger(L, idx)) return sqlite3_bind_int64(vm, n, lua_tointeger(L, idx));
      return sqlite3_bind_double(vm, n, lua_tonumber(L, idx));
    case LUA_TSTRING: {
      size_t len;
      const char *t = lua_tolstring(L, idx, &len);
      return sqlite3_bind_text64(vm, n, t, len, SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default:
      return luaL_argerror(L, idx, lua_pushfstring(L, "cannot bind a %s", luaL_typename(L, idx)));
  }
}

int lsq_iter_nrows(lua_State *L) { return iter_step(L, kNamed); }
int lsq_iter_rows(lua_State *L) { return iter_step(L, kArray); }
int lsq_iter_urows(lua_State *L) { return iter_step(L, kValues); }

const luaL_Reg lsq_stmt_meta[] = {
    {"__gc", st_gc},
    {"__tostring", st_tostring},
    {nullptr, nullptr},
};

const luaL_Reg lsq_stmt_methods[] = {
    {"step", st_step},
    {"reset", st_reset},
    {"finalize", st_finalize},
    {"bind", st_bind},
    {"bind_values", st_bind_values},
    {"bind_names", st_bind_names},
    {"bind_blob", st_bind_blob},
    {"bind_parameter_count", st_bind_parameter_count},
    {"get_value", st_get_value},
    {"get_values", st_get_values},
    {"get_named_values", st_get_named_values},
    {"get_names", st_get_names},
    {"get_types", st_get_types},
    {"nrows", st_nrows},
    {"rows", st_rows},
    {"urows", st_urows},
    {"columns", st_columns},
    {"isopen", st_isopen},
    {nullptr, nullptr},
};
