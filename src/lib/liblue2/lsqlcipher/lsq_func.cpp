// User functions, aggregates, collations and the busy, progress and trace
// handlers of "lsqlcipher", and the context object a user function receives.
// Every call into Lua from the library runs in protected mode, so an error
// in a script never unwinds through the library's frames.
#include <climits>

#include "liblue2/lsqlcipher/lsq_int.h"

namespace {

// ---- calls into Lua from the library ----

enum CallKind { kScalar, kFinal };

// Lives in run_func's C++ frame and reaches func_call_p as a light userdata; the pointer stays
// good because the protected call ends before that frame does.
struct func_call {
  lsq_func *f;
  sqlite3_context *ctx;
  int argc;
  sqlite3_value **argv;
  CallKind kind;
};

// Text and blobs both become Lua strings of explicit length, so embedded zero bytes survive but a
// script cannot tell the two types apart. SQL NULL takes the default branch and becomes nil.
void push_value(lua_State *L, sqlite3_value *v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      lua_pushinteger(L, sqlite3_value_int64(v));
      break;
    case SQLITE_FLOAT:
      lua_pushnumber(L, sqlite3_value_double(v));
      break;
    case SQLITE_TEXT:
      lua_pushlstring(L, reinterpret_cast<const char *>(sqlite3_value_text(v)), static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    case SQLITE_BLOB:
      lua_pushlstring(L, static_cast<const char *>(sqlite3_value_blob(v)), static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    default:
      lua_pushnil(L);
  }
}

// Protected part of a function call: function(ctx, args...) or final(ctx).
int func_call_p(lua_State *L) {
  func_call *c = static_cast<func_call *>(lua_touserdata(L, 1));
  lsq_db *d = c->f->db;
  // In an aggregate's record `fn` is the step function and `fin` the final one, so this one body
  // serves both phases.
  lsq_fetch(L, d, c->kind == kFinal ? c->f->fin : c->f->fn);
  lsq_push_vals(L, d);
  lua_rawgetp(L, -1, c->f->ctx);  // the context object, kept under its own address
  lua_remove(L, -2);
  // run_func reserves only the slots of the protected call itself. The SQL arguments need their
  // own check, and a failure here is raised inside the protected call, so it ends as an SQL error.
  luaL_checkstack(L, c->argc, "too many arguments");
  for (int i = 0; i < c->argc; ++i) push_value(L, c->argv[i]);
  lua_call(L, c->argc + 1, 0);
  return 0;
}

// Shared path of scalar, step and final calls. It runs on the state recorded in the database,
// publishes `ctx` in the context object while the Lua function runs, and turns a Lua error into an
// SQL error. The function's return values are dropped (func_call_p asks for none), so a script has
// to set its value through the context object.
void run_func(sqlite3_context *ctx, int argc, sqlite3_value **argv, CallKind kind) {
  lsq_func *f = static_cast<lsq_func *>(sqlite3_user_data(ctx));
  lua_State *L = f->db->L;
  if (!lua_checkstack(L, 3)) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  func_call c{f, ctx, argc, argv, kind};
  sqlite3_context *was = f->ctx->ctx;  // a nested call of the same function
  f->ctx->ctx = ctx;
  lua_pushcfunction(L, func_call_p);
  lua_pushlightuserdata(L, &c);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    size_t len;
    // The message is null when the error value is neither a string nor a number, as after
    // error({}); the fixed text is used then. The library copies the message, so popping it
    // afterwards does no harm.
    const char *msg = lua_tolstring(L, -1, &len);
    if (msg) sqlite3_result_error(ctx, msg, len > INT_MAX ? INT_MAX : static_cast<int>(len));
    else sqlite3_result_error(ctx, "error in user function", -1);
    lua_pop(L, 1);
  }
  // Restored after a failure too. The outermost call puts null back, which is how check_ctx
  // recognises a context the script kept; a nested call gives the outer call its own context
  // again.
  f->ctx->ctx = was;
}

// Serves as the step callback of aggregates as well, since kScalar simply selects `fn`.
void scalar_cb(sqlite3_context *ctx, int argc, sqlite3_value **argv) { run_func(ctx, argc, argv, kScalar); }

void final_cb(sqlite3_context *ctx) {
  run_func(ctx, 0, nullptr, kFinal);
  // The group's value, set by the step function, goes with the group.
  int *slot = static_cast<int *>(sqlite3_aggregate_context(ctx, 0));
  lsq_func *f = static_cast<lsq_func *>(sqlite3_user_data(ctx));
  // `slot` is null when the group never stored a value, because a size of 0 asks only for an
  // existing block. The release must come after the final function has run, as that function reads
  // the value through get_aggregate_data.
  if (slot && *slot > 0 && lua_checkstack(f->db->L, 3)) {
    lsq_unstore(f->db->L, f->db, *slot);
    *slot = 0;
  }
}

// The library frees a function's record when it is replaced or the database
// closes; its Lua values stay in the value table until then.
void destroy_cb(void *p) { sqlite3_free(p); }

struct coll_call {
  lsq_func *f;
  int la, lb;
  const void *a, *b;
  int result;
};

int coll_call_p(lua_State *L) {
  coll_call *c = static_cast<coll_call *>(lua_touserdata(L, 1));
  lsq_fetch(L, c->f->db, c->f->fn);
  lua_pushlstring(L, static_cast<const char *>(c->a), static_cast<size_t>(c->la));
  lua_pushlstring(L, static_cast<const char *>(c->b), static_cast<size_t>(c->lb));
  lua_call(L, 2, 1);
  // A result with no integer form, such as nil or 0.5, reads as 0 and so means equal; -7 is
  // reduced to -1 and 2.0 to 1.
  lua_Integer r = lua_tointeger(L, -1);
  c->result = r < 0 ? -1 : r > 0 ? 1 : 0;
  return 0;
}

// A collation that fails counts its two texts as equal.
int coll_cb(void *p, int la, const void *a, int lb, const void *b) {
  lsq_func *f = static_cast<lsq_func *>(p);
  lua_State *L = f->db->L;
  if (!lua_checkstack(L, 3)) return 0;
  // The result starts at 0 and coll_call_p writes it only after the Lua function has returned, so
  // an error leaves the texts equal.
  coll_call c{f, la, lb, a, b, 0};
  lua_pushcfunction(L, coll_call_p);
  lua_pushlightuserdata(L, &c);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
  return c.result;
}

// ---- handlers: a pair {function, data} in the value table ----

struct handler_call {
  lsq_db *d;
  int key;
  int nargs;  // 1: data; 2: data and `arg`
  lua_Integer arg;
  // When set, it is passed as the second argument in place of `arg`.
  const char *text;
  bool result;
};

int handler_call_p(lua_State *L) {
  handler_call *c = static_cast<handler_call *>(lua_touserdata(L, 1));
  lsq_fetch(L, c->d, c->key);
  // The pair is on top here; once the function is pushed it sits one slot lower, hence -2 for the
  // data.
  lua_rawgeti(L, -1, 1);
  lua_rawgeti(L, -2, 2);
  if (c->text) lua_pushstring(L, c->text);
  else if (c->nargs == 2) lua_pushinteger(L, c->arg);
  lua_call(L, c->text || c->nargs == 2 ? 2 : 1, 1);
  // Lua truth, not C truth: a handler that returns 0 answers true, and only nil, false or no
  // result answer false.
  c->result = lua_toboolean(L, -1);
  return 0;
}

// Runs a handler; `failed` is the answer when it raises an error.
bool run_handler(lsq_db *d, int key, int nargs, lua_Integer arg, const char *text, bool failed) {
  lua_State *L = d->L;
  // A key of 0 means that no pair is stored. That case and a full stack give the same answer as a
  // raised error.
  if (key <= 0 || !lua_checkstack(L, 3)) return failed;
  handler_call c{d, key, nargs, arg, text, false};
  lua_pushcfunction(L, handler_call_p);
  lua_pushlightuserdata(L, &c);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    lua_pop(L, 1);
    return failed;
  }
  return c.result;
}

// busy: true retries; an error stops retrying.
int busy_cb(void *p, int count) {
  lsq_db *d = static_cast<lsq_db *>(p);
  // `count` is the number of earlier calls for the same lock, so the handler sees 0 the first time
  // and can give up after a chosen number of tries.
  return run_handler(d, d->busy_key, 2, count, nullptr, false);
}

// progress: true interrupts the statement, as an error does.
int progress_cb(void *p) {
  lsq_db *d = static_cast<lsq_db *>(p);
  return run_handler(d, d->progress_key, 1, 0, nullptr, true);
}

int trace_cb(unsigned type, void *p, void *, void *x) {
  lsq_db *d = static_cast<lsq_db *>(p);
  // For this event `x` is the SQL text. The handler's answer is ignored, so a trace function
  // cannot stop a statement.
  if (type == SQLITE_TRACE_STMT) run_handler(d, d->trace_key, 2, 0, static_cast<const char *>(x), false);
  return 0;
}

// Replaces the handler pair at *key with (function at fidx, data at fidx+1);
// returns false when the function is nil (the handler is removed).
bool set_handler(lua_State *L, lsq_db *d, int *key, int fidx) {
  // A released key can be handed out again by the next lsq_store, so the field is cleared before a
  // new pair is stored; otherwise it could name someone else's value.
  lsq_unstore(L, d, *key);
  *key = 0;
  if (lua_isnoneornil(L, fidx)) return false;
  luaL_checktype(L, fidx, LUA_TFUNCTION);
  lua_createtable(L, 2, 0);
  lua_pushvalue(L, fidx);
  lua_rawseti(L, -2, 1);
  lua_pushvalue(L, fidx + 1);
  lua_rawseti(L, -2, 2);
  *key = lsq_store(L, d);
  return true;
}

int db_busy_handler(lua_State *L) {
  lsq_db *d = lsq_check_db(L, 1);
  // Gives a missing data argument the value nil, so that set_handler finds a real slot at fidx +
  // 1.
  lua_settop(L, 3);
  bool on = set_handler(L, d, &d->busy_key, 2);
  // A connection has a single busy handler, so this call also displaces a timeout set with
  // busy_timeout, and the reverse.
  lua_pushinteger(L, sqlite3_busy_handler(d->db, on ? busy_cb : nullptr, d));
  return 1;
}

int db_progress_handler(lua_State *L) {
  lsq_db *d = lsq_check_db(L, 1);
  lua_Integer n = luaL_checkinteger(L, 2);
  lua_settop(L, 4);
  bool on = set_handler(L, d, &d->progress_key, 3);
  // A negative count becomes 0, and the library turns the handler off for counts below 1 even when
  // a function was given.
  sqlite3_progress_handler(d->db, n > INT_MAX ? INT_MAX : n < 0 ? 0 : static_cast<int>(n), on ? progress_cb : nullptr, d);
  return 0;
}

int db_trace(lua_State *L) {
  lsq_db *d = lsq_check_db(L, 1);
  lua_settop(L, 3);
  bool on = set_handler(L, d, &d->trace_key, 2);
  sqlite3_trace_v2(d->db, on ? SQLITE_TRACE_STMT : 0, on ? trace_cb : nullptr, d);
  return 0;
}

// ---- registration ----

// A function record with its values stored; `fidx`/`finidx` are stack slots
// (0: none). The record is the library's to free once registered.
lsq_func *new_func(lua_State *L, lsq_db *d, int fidx, int finidx, int udidx) {
  lua_pushvalue(L, fidx);
  int fn = lsq_store(L, d);
  int fin = 0;
  if (finidx) {
    lua_pushvalue(L, finidx);
    fin = lsq_store(L, d);
  }
  // Nil data is stored as key 0, which lsq_fetch turns back into nil for user_data.
  lua_pushvalue(L, udidx);
  int ud = lsq_store(L, d);
  lsq_ctx *x = static_cast<lsq_ctx *>(lua_newuserdatauv(L, sizeof(lsq_ctx), 0));
  *x = lsq_ctx{nullptr, nullptr};
  luaL_setmetatable(L, LSQ_CTX_MT);
  // Must come from the library's allocator, because destroy_cb releases it with sqlite3_free.
  lsq_func *f = static_cast<lsq_func *>(sqlite3_malloc(sizeof(lsq_func)));
  if (!f) {
    luaL_error(L, "not enough memory");
    return nullptr;
  }
  *f = lsq_func{d, fn, fin, ud, x};
  x->f = f;
  // Anchors the context userdata in the value table under its own address. The record holds only a
  // raw pointer to it, so without this entry the collector could free it while the function is
  // still registered. func_call_p looks it up by the same address.
  lsq_push_vals(L, d);
  lua_insert(L, -2);
  lua_rawsetp(L, -2, x);
  lua_pop(L, 1);
  return f;
}

int nargs_arg(lua_State *L, int idx) {
  lua_Integer n = luaL_checkinteger(L, idx);
  // -1 registers the function for any number of arguments; 127 is the highest fixed count
  // accepted, so 128 raises an error.
  luaL_argcheck(L, n >= -1 && n <= 127, idx, "number of arguments out of range");
  return static_cast<int>(n);
}

int db_create_function(lua_State *L) {
  lsq_db *d = lsq_check_db(L, 1);
  const char *name = luaL_checkstring(L, 2);
  int nargs = nargs_arg(L, 3);
  luaL_checktype(L, 4, LUA_TFUNCTION);
  lua_settop(L, 5);
  lsq_func *f = new_func(L, d, 4, 0, 5);
  lua_State *was = lsq_enter(d, L);
  // No free on failure: the library calls destroy_cb itself when this registration fails, unlike
  // the collation one below.
  int rc = sqlite3_create_function_v2(d->db, name, nargs, SQLITE_UTF8, f, scalar_cb, nullptr, nullptr, destroy_cb);
  lsq_leave(d, was);
  lua_pushboolean(L, rc == SQLITE_OK);
  return 1;
}

int db_create_aggregate(lua_State *L) {
  lsq_db *d = lsq_check_db(L, 1);
  const char *name = luaL_checkstring(L, 2);
  int nargs = nargs_arg(L, 3);
  luaL_checktype(L, 4, LUA_TFUNCTION);
  luaL_checktype(L, 5, LUA_TFUNCTION);
  lua_settop(L, 6);
  lsq_func *f = new_func(L, d, 4, 5, 6);
  lua_State *was = lsq_enter(d, L);
  // The scalar slot is null and scalar_cb takes the step slot; run_func then picks `fn` for each
  // row and `fin` at the end of the group.
  int rc = sqlite3_create_function_v2(d->db, name, nargs, SQLITE_UTF8, f, nullptr, scalar_cb, final_cb, destroy_cb);
  lsq_leave(d, was);
  lua_pushboolean(L, rc == SQLITE_OK);
  return 1;
}

int db_create_collation(lua_State *L) {
  lsq_db *d = lsq_check_db(L, 1);
  const char *name = luaL_checkstring(L, 2);
  luaL_checktype(L, 3, LUA_TFUNCTION);
  lua_settop(L, 3);
  // Collations take no user data, so slot 4 is a nil made to serve as new_func's data argument.
  lua_pushnil(L);
  lsq_func *f = new_func(L, d, 3, 0, 4);
  lua_State *was = lsq_enter(d, L);
  int rc = sqlite3_create_collation_v2(d->db, name, SQLITE_UTF8, f, coll_cb, destroy_cb);
  lsq_leave(d, was);
  if (rc != SQLITE_OK) sqlite3_free(f);  // not freed by the library when it fails
  lua_pushboolean(L, rc == SQLITE_OK);
  return 1;
}

// ---- the context object ----

lsq_ctx *check_ctx(lua_State *L) {
  lsq_ctx *x = static_cast<lsq_ctx *>(luaL_checkudata(L, 1, LSQ_CTX_MT));
  // Set only while run_func is in its protected call. luaL_error does not return, so callers can
  // use `ctx` without a test of their own.
  if (x->ctx == nullptr) luaL_error(L, "attempt to use a function context outside its call");
  return x;
}

// ctx:result(v) sets the result by the value's type.
int ctx_result(lua_State *L) {
  lsq_ctx *x = check_ctx(L);
  switch (lua_type(L, 2)) {
    case LUA_TNUMBER:
      // Keeps Lua's number subtype: 3 is returned as an INTEGER, 3.0 as a REAL.
      if (lua_isinteger(L, 2)) sqlite3_result_int64(x->ctx, lua_tointeger(L, 2));
      else sqlite3_result_double(x->ctx, lua_tonumber(L, 2));
      break;
    case LUA_TSTRING: {
      size_t len;
      const char *s = lua_tolstring(L, 2, &len);
      // The string belongs to Lua and may be collected once the function ends, so the library is
      // told to take its own copy.
      sqlite3_result_text64(x->ctx, s, len, SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    case LUA_TBOOLEAN:
      // SQL has no boolean value type here: true becomes 1 and false 0.
      sqlite3_result_int(x->ctx, lua_toboolean(L, 2));
      break;
    case LUA_TNIL:
    case LUA_TNONE:
      sqlite3_result_null(x->ctx);
      break;
    default:
      return luaL_argerror(L, 2, lua_pushfstring(L, "cannot return a %s", luaL_typename(L, 2)));
  }
  return 0;
}

int ctx_result_null(lua_State *L) {
  sqlite3_result_null(check_ctx(L)->ctx);
  return 0;
}

int ctx_result_number(lua_State *L) {
  lsq_ctx *x = check_ctx(L);
  sqlite3_result_double(x->ctx, luaL_checknumber(L, 2));
  return 0;
}

int ctx_result_int(lua_State *L) {
  lsq_ctx *x = check_ctx(L);
  sqlite3_result_int64(x->ctx, luaL_checkinteger(L, 2));
  return 0;
}

int ctx_result_text(lua_State *L) {
  lsq_ctx *x = check_ctx(L);
  size_t len;
  const char *s = luaL_checklstring(L, 2, &len);
  sqlite3_result_text64(x->ctx, s, len, SQLITE_TRANSIENT, SQLITE_UTF8);
  return 0;
}

int ctx_result_blob(lua_State *L) {
  lsq_ctx *x = check_ctx(L);
  size_t len;
  const char *s = luaL_checklstring(L, 2, &len);
  sqlite3_result_blob64(x->ctx, s, len, SQLITE_TRANSIENT);
  return 0;
}

int ctx_result_error(lua_State *L) {
  lsq_ctx *x = check_ctx(L);
  size_t len;
  const char *s = luaL_checklstring(L, 2, &len);
  // Only records the error. Unlike a raised Lua error it does not leave the script's function,
  // which runs on after this call.
  sqlite3_result_error(x->ctx, s, len > INT_MAX ? INT_MAX : static_cast<int>(len));
  return 0;
}

int ctx_user_data(lua_State *L) {
  lsq_ctx *x = check_ctx(L);
  lsq_fetch(L, x->f->db, x->f->udata);
  return 1;
}

int ctx_get_aggregate_data(lua_State *L) {
  lsq_ctx *x = check_ctx(L);
  // Size 0 never allocates, so before the first set_aggregate_data of a group the pointer is null
  // and the script gets nil.
  int *slot = static_cast<int *>(sqlite3_aggregate_context(x->ctx, 0));
  lsq_fetch(L, x->f->db, slot ? *slot : 0);
  return 1;
}

int ctx_set_aggregate_data(lua_State *L) {
  lsq_ctx *x = check_ctx(L);
  // Makes a missing value nil and leaves the value on top, where lsq_store expects it.
  lua_settop(L, 2);
  if (x->f->fin == 0) return luaL_error(L, "not an aggregate's context");
  // The library zeroes this block on first use and returns the same one for every row of the
  // group, so a new group starts with key 0 and later rows find the key stored before.
  int *slot = static_cast<int *>(sqlite3_aggregate_context(x->ctx, sizeof(int)));
  if (!slot) return luaL_error(L, "not enough memory");
  // The previous value of the group is released first, so a group holds at most one entry in the
  // value table; key 0 makes this a no-op on the first row.
  lsq_unstore(L, x->f->db, *slot);
  *slot = 0;
  *slot = lsq_store(L, x->f->db);
  return 0;
}

}  // namespace

const luaL_Reg lsq_db_func_methods[] = {
    {"create_function", db_create_function},
    {"create_aggregate", db_create_aggregate},
    {"create_collation", db_create_collation},
    {"busy_handler", db_busy_handler},
    {"progress_handler", db_progress_handler},
    {"trace", db_trace},
    {nullptr, nullptr},
};

const luaL_Reg lsq_ctx_methods[] = {
    {"result", ctx_result},
    {"result_null", ctx_result_null},
    {"result_number", ctx_result_number},
    {"result_double", ctx_result_number},
    {"result_int", ctx_result_int},
    {"result_text", ctx_result_text},
    {"result_blob", ctx_result_blob},
    {"result_error", ctx_result_error},
    {"user_data", ctx_user_data},
    {"get_aggregate_data", ctx_get_aggregate_data},
    {"set_aggregate_data", ctx_set_aggregate_data},
    {nullptr, nullptr},
};
