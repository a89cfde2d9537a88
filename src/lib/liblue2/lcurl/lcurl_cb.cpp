// The write, read, header and progress callbacks: the script's function runs
// in protected mode; a raised error stops the transfer until perform reports it.
#include <cstring>

#include "liblue2/lcurl/lcurl_int.h"

namespace lcurl {
namespace {

// The kind picks the slot pair, the argument list, the meaning of the result and the stop value.
// Progress sits in the default branches of fn_slot and trampoline, but abort_value's default is
// the write value, so a new kind needs its own case in each.
enum cb_kind : int { CB_WRITE, CB_HEADER, CB_READ, CB_PROGRESS };

// One callback's arguments and answer, living on the C stack of write_cb and its siblings while
// run is active. The trampoline gets it as a light userdata and returns no Lua values, so result
// is the way the answer comes back.
struct cb_call {
  lc_easy *e;
  int kind;
  char *data;  // bytes received, or the buffer to fill
  size_t len;
  curl_off_t dltotal, dlnow, ultotal, ulnow;
  size_t result;  // what the library gets back
};

// Each kind has its own way to tell the library to stop; for progress it is a nonzero return.
size_t abort_value(int kind) {
  switch (kind) {
    case CB_READ: return CURL_READFUNC_ABORT;
    case CB_PROGRESS: return 1;
    default: return CURL_WRITEFUNC_ERROR;
  }
}

// The returned slot holds the function and the one after it the context, the layout set_slots
// writes and trampoline reads.
int fn_slot(int kind) {
  switch (kind) {
    case CB_WRITE: return UV_WRITE_FN;
    case CB_HEADER: return UV_HEADER_FN;
    case CB_READ: return UV_READ_FN;
    default: return UV_PROGRESS_FN;
  }
}

// Keeps the value at the top (popped) as the transfer's error.
void keep_error(lua_State *L, cb_call *c, int tab) {
  // has_err 1 means that the error value lies in the handle's table; run uses 2 for a failure that
  // left no value there.
  lua_rawseti(L, tab, UV_PENDING_ERR);
  c->e->has_err = 1;
  c->result = abort_value(c->kind);
}

// Bytes left of a read callback's string that was longer than asked for.
bool read_rest(lua_State *L, cb_call *c, int tab) {
  // Serves the rest without calling the script. With a 10-byte string and a 4-byte buffer,
  // trampoline copies 4 and sets rd_off to 4; the next call copies 4 (rd_off 8), the one after it
  // 2, which reaches 10 and empties the slot.
  if (lua_rawgeti(L, tab, UV_READ_REST) != LUA_TSTRING) {
    lua_pop(L, 1);
    return false;
  }
  size_t len = 0;
  const char *s = lua_tolstring(L, -1, &len);
  size_t n = len - c->e->rd_off < c->len ? len - c->e->rd_off : c->len;
  memcpy(c->data, s + c->e->rd_off, n);
  c->e->rd_off += n;
  lua_pop(L, 1);
  if (c->e->rd_off >= len) {
    lua_pushnil(L);
    lua_rawseti(L, tab, UV_READ_REST);
    c->e->rd_off = 0;
  }
  c->result = n;
  return true;
}

// Runs in protected mode: nothing raised here crosses the library's frames.
int trampoline(lua_State *L) {
  auto *c = static_cast<cb_call *>(lua_touserdata(L, 1));
  // Set before any Lua work, so an early return or a raised error stops the transfer instead of
  // leaving a zero that would read as a valid answer.
  c->result = abort_value(c->kind);
  handle_push(L, c->e);
  // The table of handles is weak, so the lookup can give nil; the stop value set above then
  // stands.
  if (lua_isnil(L, -1)) return 0;
  uv_push(L, -1);
  int tab = lua_gettop(L);
  if (c->kind == CB_READ && read_rest(L, c, tab)) return 0;
  int slot = fn_slot(c->kind);
  lua_rawgeti(L, tab, slot);
  int nargs = 0;
  // The context, when there is one, goes in as the first argument, which makes a method call out
  // of an object's function; a nil one is dropped, not passed.
  if (lua_rawgeti(L, tab, slot + 1) == LUA_TNIL) lua_pop(L, 1);
  else nargs = 1;
  switch (c->kind) {
    case CB_WRITE:
    case CB_HEADER: lua_pushlstring(L, c->data, c->len); nargs++; break;
    case CB_READ: lua_pushinteger(L, static_cast<lua_Integer>(c->len)); nargs++; break;
    default:
      lua_pushinteger(L, c->dltotal);
      lua_pushinteger(L, c->dlnow);
      lua_pushinteger(L, c->ultotal);
      lua_pushinteger(L, c->ulnow);
      nargs += 4;
      break;
  }
  // The index just below the function, where the results will start. For a write with a context
  // the record, handle and table are at 1 to 3, the function at 4 and its arguments at 5 and 6: 6
  // - 2 - 1 = 3, so the results land at 4 and 5.
  int base = lua_gettop(L) - nargs - 1;
  // Asking for exactly two results pads missing ones with nil, so r1 and r2 exist whatever the
  // function returned.
  if (lua_pcall(L, nargs, 2, 0) != LUA_OK) {
    keep_error(L, c, tab);
    return 0;
  }
  int r1 = base + 1, r2 = base + 2;
  // nil with a second value is the usual failure form (nil, message): an error.
  if (lua_isnil(L, r1) && !lua_isnil(L, r2)) {
    lua_pushvalue(L, r2);
    keep_error(L, c, tab);
    return 0;
  }
  bool is_false = lua_isboolean(L, r1) && !lua_toboolean(L, r1);
  // lua_isnumber would also accept a string such as "123", which from a read callback is data to
  // send and not a count.
  bool is_num = lua_type(L, r1) == LUA_TNUMBER;
  switch (c->kind) {
    case CB_WRITE:
    case CB_HEADER:
      // A number goes to the library as it is, and one that differs from the length given normally
      // ends the transfer. Anything else but false, including no result, accepts all the bytes.
      if (is_false) c->result = CURL_WRITEFUNC_ERROR;
      else if (is_num) c->result = static_cast<size_t>(lua_tointeger(L, r1));
      else c->result = c->len;
      break;
    case CB_READ:
      if (lua_type(L, r1) == LUA_TSTRING) {
        size_t len = 0;
        const char *s = lua_tolstring(L, r1, &len);
        size_t n = len < c->len ? len : c->len;
        memcpy(c->data, s, n);
        // The buffer is full but the string is not used up: it is kept in the table, which also
        // keeps its bytes alive, and read_rest goes on from rd_off.
        if (n < len) {
          lua_pushvalue(L, r1);
          lua_rawseti(L, tab, UV_READ_REST);
          c->e->rd_off = n;
        }
        // An empty string gives 0 here, which the library takes as the end of the data, just like
        // nil.
        c->result = n;
      } else if (is_false) {
        c->result = CURL_READFUNC_ABORT;
      } else if (is_num) {
        c->result = static_cast<size_t>(lua_tointeger(L, r1));
      } else if (lua_isnil(L, r1)) {
        c->result = 0;  // end of the data
      } else {
        lua_pushfstring(L, "read callback returned a %s", luaL_typename(L, r1));
        keep_error(L, c, tab);
      }
      break;
    default:
      if (is_false) c->result = 1;
      else if (is_num) c->result = static_cast<size_t>(lua_tointeger(L, r1));
      else c->result = 0;
      break;
  }
  return 0;
}

size_t run(cb_call *c) {
  lc_easy *e = c->e;
  lua_State *L = e->L;
  // Without a Lua state there is nothing to call. After a failure the script is not called again,
  // so the first error is the one that gets reported.
  if (L == nullptr || e->has_err) return abort_value(c->kind);
  int top = lua_gettop(L);
  lua_pushcfunction(L, trampoline);
  lua_pushlightuserdata(L, c);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    // Only a failure of the binding's own work (memory) gets here.
    e->has_err = 2;
    c->result = abort_value(c->kind);
  }
  // The Lua stack belongs to the function that started the transfer; this also drops the message
  // of a failed call.
  lua_settop(L, top);
  return c->result;
}

// The library gives the size as two factors and no closing zero byte, so the product is the only
// length the data has.
size_t write_cb(char *p, size_t size, size_t n, void *ud) {
  cb_call c{static_cast<lc_easy *>(ud), CB_WRITE, p, size * n, 0, 0, 0, 0, 0};
  return run(&c);
}

size_t header_cb(char *p, size_t size, size_t n, void *ud) {
  cb_call c{static_cast<lc_easy *>(ud), CB_HEADER, p, size * n, 0, 0, 0, 0, 0};
  return run(&c);
}

size_t read_cb(char *p, size_t size, size_t n, void *ud) {
  cb_call c{static_cast<lc_easy *>(ud), CB_READ, p, size * n, 0, 0, 0, 0, 0};
  return run(&c);
}

// The counters travel in their own fields, with no buffer; a nonzero result stops the transfer.
int progress_cb(void *ud, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
  cb_call c{static_cast<lc_easy *>(ud), CB_PROGRESS, nullptr, 0, dltotal, dlnow, ultotal, ulnow, 0};
  return static_cast<int>(run(&c));
}

// fn and ctx must be absolute indexes, because uv_push moves the top; 0 means absent. Both slots
// are written each time, so a new function cannot inherit the old one's context.
void set_slots(lua_State *L, int eidx, int slot, int fn, int ctx) {
  uv_push(L, eidx);
  if (fn) lua_pushvalue(L, fn);
  else lua_pushnil(L);
  lua_rawseti(L, -2, slot);
  if (ctx) lua_pushvalue(L, ctx);
  else lua_pushnil(L);
  lua_rawseti(L, -2, slot + 1);
  lua_pop(L, 1);
}

}  // namespace

// Takes a function with an optional context after it, an object with a fitting method, or nil to
// switch the callback off. The Lua side is stored first, then the library gets the C function and
// the record as its data pointer.
int cb_set(lua_State *L, lc_easy *e, int eidx, CURLoption id, int idx) {
  int kind;
  const char *method;
  switch (id) {
    case CURLOPT_WRITEFUNCTION: kind = CB_WRITE, method = "write"; break;
    case CURLOPT_HEADERFUNCTION: kind = CB_HEADER, method = "write"; break;
    case CURLOPT_READFUNCTION: kind = CB_READ, method = "read"; break;
    case CURLOPT_XFERINFOFUNCTION:
    case CURLOPT_PROGRESSFUNCTION: kind = CB_PROGRESS, method = "progress"; break;
    default: {
      const curl_easyoption *o = curl_easy_option_by_id(id);
      return luaL_error(L, "option %s is not supported", o ? o->name : "?");
    }
  }
  idx = lua_absindex(L, idx);
  int fn = 0, ctx = 0;
  if (lua_isfunction(L, idx)) {
    fn = idx;
    if (!lua_isnoneornil(L, idx + 1)) ctx = idx + 1;
  } else if (!lua_isnoneornil(L, idx)) {
    // An object: its method of the callback's kind is called on it.
    int t = lua_type(L, idx);
    // The field is fetched only from a table or userdata; when it is a function it stays on the
    // stack as fn until the slots are set.
    if ((t != LUA_TTABLE && t != LUA_TUSERDATA) || lua_getfield(L, idx, method) != LUA_TFUNCTION) return luaL_argerror(L, idx, "function or object with the callback's method expected");
    fn = lua_gettop(L);
    ctx = idx;
  }
  set_slots(L, eidx, fn_slot(kind), fn, ctx);
  // Pops the method fetched from an object; a function passed in directly is the caller's argument
  // and stays.
  if (fn != 0 && fn != idx) lua_pop(L, 1);
  bool on = fn != 0;
  CURLcode rc = CURLE_OK;
  switch (kind) {
    case CB_WRITE:
      rc = curl_easy_setopt(e->h, CURLOPT_WRITEFUNCTION, on ? write_cb : nullptr);
      // The library's own writer expects a FILE pointer as its data, so switching off must put
      // stdout back in place of the record. The read case does the same with stdin.
      if (rc == CURLE_OK) rc = curl_easy_setopt(e->h, CURLOPT_WRITEDATA, on ? static_cast<void *>(e) : static_cast<void *>(stdout));
      break;
    case CB_HEADER:
      rc = curl_easy_setopt(e->h, CURLOPT_HEADERFUNCTION, on ? header_cb : nullptr);
      if (rc == CURLE_OK) rc = curl_easy_setopt(e->h, CURLOPT_HEADERDATA, on ? static_cast<void *>(e) : nullptr);
      break;
    case CB_READ:
      rc = curl_easy_setopt(e->h, CURLOPT_READFUNCTION, on ? read_cb : nullptr);
      if (rc == CURLE_OK) rc = curl_easy_setopt(e->h, CURLOPT_READDATA, on ? static_cast<void *>(e) : static_cast<void *>(stdin));
      break;
    default:
      rc = curl_easy_setopt(e->h, CURLOPT_XFERINFOFUNCTION, on ? progress_cb : nullptr);
      if (rc == CURLE_OK) rc = curl_easy_setopt(e->h, CURLOPT_XFERINFODATA, on ? static_cast<void *>(e) : nullptr);
      // A progress function is only called with the meter switched on.
      if (rc == CURLE_OK) rc = curl_easy_setopt(e->h, CURLOPT_NOPROGRESS, on ? 0L : 1L);
      break;
  }
  return rc;
}

// Forgets what an earlier transfer left. The offset and the kept string go together, since rd_off
// has a meaning only for that string.
void cb_clear_pending(lua_State *L, lc_easy *e, int eidx) {
  e->has_err = 0;
  e->rd_off = 0;
  uv_push(L, eidx);
  lua_pushnil(L);
  lua_rawseti(L, -2, UV_PENDING_ERR);
  lua_pushnil(L);
  lua_rawseti(L, -2, UV_READ_REST);
  lua_pop(L, 1);
}

// Pushes exactly one value, the error, and clears the mark so that it is reported once.
void cb_take_pending(lua_State *L, lc_easy *e, int eidx) {
  eidx = lua_absindex(L, eidx);
  // Mark 2 comes from run and has no stored value, so a fixed text stands in.
  if (e->has_err == 2) {
    e->has_err = 0;
    lua_pushliteral(L, "not enough memory");
    return;
  }
  e->has_err = 0;
  uv_push(L, eidx);
  lua_rawgeti(L, -1, UV_PENDING_ERR);
  // With the table at -2 and the error at -1, the nil pushed here clears the slot, and removing
  // the table leaves the error on top.
  lua_pushnil(L);
  lua_rawseti(L, -3, UV_PENDING_ERR);
  lua_remove(L, -2);
}

}  // namespace lcurl
