// The objects behind the module's database, statement and function-context
// userdata, and the helpers the method files share.
#pragma once
#include <sqlite3.h>

#include "liblue/lualib/lua_api.h"

#define LSQ_DB_MT "lsqlcipher.db"
#define LSQ_STMT_MT "lsqlcipher.stmt"
#define LSQ_CTX_MT "lsqlcipher.ctx"

struct lsq_stmt;

// One open database. The Lua values it needs (user functions, handlers and
// their data, aggregate states) live in a table referenced from the registry
// (`vals`), so that the library's callbacks never own a Lua reference.
struct lsq_db {
  sqlite3 *db;
  lua_State *L;     // the state of the call now running library code
  lsq_stmt *stmts;  // open statements, finalized when the database closes
  int vals;         // registry reference of the value table
  int running;      // depth of library calls in progress (no close inside them)
  int busy_key, progress_key, trace_key;  // keys of handler pairs in the value table
};

// One prepared statement; `owned` when an iterator of the database made it
// and finalizes it at the end.
struct lsq_stmt {
  sqlite3_stmt *vm;
  lsq_db *db;
  lsq_stmt *prev, *next;
  int running;  // 1 while it steps (a user function may not finalize or reset it)
  bool owned;
};

struct lsq_ctx;

// A user function, aggregate or collation: keys of its Lua values, and the
// context object its calls receive (kept in the value table, reused by every call).
struct lsq_func {
  lsq_db *db;
  int fn, fin, udata;  // keys in the value table (0: none)
  lsq_ctx *ctx;
};

// The context object of a user function: valid only during a call.
struct lsq_ctx {
  sqlite3_context *ctx;
  lsq_func *f;
};

// Library code that may call back into Lua runs between these two: the
// callbacks use the recorded state, and the database cannot be closed.
inline lua_State *lsq_enter(lsq_db *d, lua_State *L) {
  lua_State *was = d->L;
  d->L = L;
  ++d->running;
  return was;
}

inline void lsq_leave(lsq_db *d, lua_State *was) {
  --d->running;
  d->L = was;
}

// The checked userdata of argument `idx`; a closed one raises an error.
lsq_db *lsq_check_db(lua_State *L, int idx);
lsq_stmt *lsq_check_stmt(lua_State *L, int idx);
lsq_db *lsq_to_db(lua_State *L, int idx);      // open or closed
lsq_stmt *lsq_to_stmt(lua_State *L, int idx);  // open or closed

// Pushes the value table of a database.
void lsq_push_vals(lua_State *L, lsq_db *d);
// Stores the value at the top in the value table and pops it; 0 for nil.
int lsq_store(lua_State *L, lsq_db *d);
void lsq_unstore(lua_State *L, lsq_db *d, int key);
// Pushes a stored value (nil for key 0).
void lsq_fetch(lua_State *L, lsq_db *d, int key);

// Column `i` of the current row as a Lua value.
void lsq_push_column(lua_State *L, sqlite3_stmt *vm, int i);
// Binds the Lua value at `idx` to parameter `n`; returns the result code.
int lsq_bind_value(lua_State *L, sqlite3_stmt *vm, int n, int idx);

// Pushes a statement userdata, not yet compiled, that keeps the database
// userdata at `dbidx` alive; lsq_prepare compiles the first statement of
// `sql` into it (made first, so that no compiled statement can be lost).
lsq_stmt *lsq_new_stmt(lua_State *L, int dbidx, lsq_db *d, bool owned);
int lsq_prepare(lua_State *L, lsq_stmt *s, const char *sql, size_t len);
// Finalizes a statement (which may end an aggregate: a callback) and takes
// it off its database's list.
int lsq_finalize(lua_State *L, lsq_stmt *s);

// Steps with the calling state recorded for the callbacks.
int lsq_step(lua_State *L, lsq_stmt *s);

// The iterators over a statement, for the database's and the statement's methods.
int lsq_iter_nrows(lua_State *L);
int lsq_iter_rows(lua_State *L);
int lsq_iter_urows(lua_State *L);

// Method and metamethod rows of the three object kinds.
extern const luaL_Reg lsq_db_meta[];
extern const luaL_Reg lsq_stmt_meta[];
extern const luaL_Reg lsq_db_methods[];
extern const luaL_Reg lsq_db_func_methods[];
extern const luaL_Reg lsq_stmt_methods[];
extern const luaL_Reg lsq_ctx_methods[];
