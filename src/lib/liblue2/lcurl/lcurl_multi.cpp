// Multi handles (several transfers driven together) and share handles
// (cookies, name cache and sessions shared between easy handles).
#include <cstring>

#include "liblue2/lcurl/lcurl_int.h"

namespace lcurl {
namespace {

// These options all take a long, the one type multi_set passes. Names are matched without regard
// to case.
constexpr lc_opt_t kMultiOpts[] = {
    {"maxconnects", CURLMOPT_MAXCONNECTS},
    {"max_host_connections", CURLMOPT_MAX_HOST_CONNECTIONS},
    {"max_pipeline_length", CURLMOPT_MAX_PIPELINE_LENGTH},
    {"max_total_connections", CURLMOPT_MAX_TOTAL_CONNECTIONS},
    {"max_concurrent_streams", CURLMOPT_MAX_CONCURRENT_STREAMS},
    {"pipelining", CURLMOPT_PIPELINING},
};
constexpr lc_opt_t kShareOpts[] = {
    {"share", CURLSHOPT_SHARE},
    {"unshare", CURLSHOPT_UNSHARE},
};

template <size_t N>
int opt_find(const lc_opt_t (&table)[N], const char *name) {
  for (const lc_opt_t &o : table)
    if (names_equal(o.name, name)) return o.id;
  return -1;
}

// Accepts a numeric id as it is, or a name from the table; an unknown name raises in both modes.
template <size_t N>
int opt_at(lua_State *L, const lc_opt_t (&table)[N], int idx) {
  // Tests the real type, so the string "6" is looked up as a name. It also keeps number keys away
  // from luaL_checkstring, which would turn them into strings in place and upset lua_next in the
  // table loops.
  if (lua_type(L, idx) == LUA_TNUMBER) return static_cast<int>(luaL_checkinteger(L, idx));
  int id = opt_find(table, luaL_checkstring(L, idx));
  if (id < 0) luaL_error(L, "unknown option: %s", lua_tostring(L, idx));
  return id;
}

// True gives 1 and false 0. The result must be a long because the setopt calls are variadic and
// read exactly that type.
long long_at(lua_State *L, int idx) {
  return lua_isboolean(L, idx) ? lua_toboolean(L, idx) : static_cast<long>(luaL_checkinteger(L, idx));
}

// ---- multi ----

lc_multi *multi_raw(lua_State *L) { return static_cast<lc_multi *>(luaL_checkudata(L, 1, kMultiMeta)); }

lc_multi *multi_check(lua_State *L) {
  lc_multi *m = multi_raw(L);
  if (m->h == nullptr) luaL_error(L, "multi handle is closed");
  return m;
}

// Returns 0 on success, else the number of results already pushed for the caller to return. In
// raise mode a failure does not come back here.
int multi_set(lua_State *L, lc_multi *m, int id, int vidx) {
  CURLMcode rc = curl_multi_setopt(m->h, static_cast<CURLMoption>(id), long_at(L, vidx));
  return rc == CURLM_OK ? 0 : error_report(L, m->mode, LC_MULTI, rc);
}

// Both indices must be absolute, as the loop grows the stack. In each round the key is at -2 and
// the value on top. The first failure ends the loop with the options set so far still in force,
// and Lua gives no fixed order for them.
int multi_setopt_table(lua_State *L, lc_multi *m, int midx, int tidx) {
  lua_pushnil(L);
  while (lua_next(L, tidx) != 0) {
    int n = multi_set(L, m, opt_at(L, kMultiOpts, -2), lua_gettop(L));
    if (n) return n;
    lua_pop(L, 1);
  }
  lua_pushvalue(L, midx);
  return 1;
}

int m_setopt(lua_State *L) {
  lc_multi *m = multi_check(L);
  if (lua_istable(L, 2)) return multi_setopt_table(L, m, 1, 2);
  int n = multi_set(L, m, opt_at(L, kMultiOpts, 2), 3);
  if (n) return n;
  lua_settop(L, 1);
  return 1;
}

// Called as m:setopt_maxconnects(5): the id was bound by index_with, so the value is argument 2.
int m_setopt_named(lua_State *L) {
  lc_multi *m = multi_check(L);
  int n = multi_set(L, m, static_cast<int>(lua_tointeger(L, lua_upvalueindex(1))), 2);
  if (n) return n;
  lua_settop(L, 1);
  return 1;
}

int m_add(lua_State *L) {
  lc_multi *m = multi_check(L);
  lc_easy *e = easy_check(L, 2);
  CURLMcode rc = curl_multi_add_handle(m->h, e->h);
  // The record is linked only after the library accepts the handle. One that is already in a multi
  // handle is refused, so its mnext chain is not overwritten.
  if (rc != CURLM_OK) return error_report(L, m->mode, LC_MULTI, rc);
  e->multi = m;
  e->mnext = m->first;
  m->first = e;
  uv_push(L, 1);  // the multi handle keeps the easy one alive
  lua_pushvalue(L, 2);
  // Keyed by the record's address, so removal can clear the entry without a search.
  lua_rawsetp(L, -2, e);
  lua_settop(L, 1);
  return 1;
}

int m_remove(lua_State *L) {
  lc_multi *m = multi_check(L);
  lc_easy *e = easy_check(L, 2);
  // Checked here because unlinking would otherwise take the handle out of a different multi
  // handle. The library's own code is reported, by the mode.
  if (e->multi != m) return error_report(L, m->mode, LC_MULTI, CURLM_BAD_EASY_HANDLE);
  if (m->busy) return luaL_error(L, "multi handle is busy");
  easy_unlink_multi(e);
  uv_push(L, 1);
  lua_pushnil(L);
  lua_rawsetp(L, -2, e);
  lua_settop(L, 1);
  return 1;
}

// Reports the first error a callback raised during the multi's work (1 or 2
// results), or 0 when there was none.
int pending_report(lua_State *L, lc_multi *m) {
  // Stops at the first handle with an error; those of later handles stay with them, for
  // m_info_read to report.
  for (lc_easy *e = m->first; e != nullptr; e = e->mnext) {
    if (!e->has_err) continue;
    handle_push(L, e);
    cb_take_pending(L, e, -1);
    // Raises the very value the callback raised, not a text made from it.
    if (m->mode == LC_RAISE) return lua_error(L);
    lua_pushnil(L);
    // Puts nil below the error value, giving the usual nil, error pair. The handle pushed earlier
    // lies deeper and is not returned.
    lua_insert(L, -2);
    return 2;
  }
  return 0;
}

int m_perform(lua_State *L) {
  lc_multi *m = multi_check(L);
  // Stops a callback from driving the same multi handle again while it is at work.
  if (m->busy) return luaL_error(L, "multi handle is busy");
  // Drops errors left from an earlier round and gives each handle the current state for its
  // callbacks. The state is set on every call because the script may perform from a different
  // coroutine each time.
  for (lc_easy *e = m->first; e != nullptr; e = e->mnext) {
    handle_push(L, e);
    cb_clear_pending(L, e, -1);
    lua_pop(L, 1);
    e->L = L;
  }
  int running = 0;
  stdout_sync();
  // Set only around the library call: the steps before it can raise, and busy would then stay set
  // for good.
  m->busy = 1;
  CURLMcode rc = curl_multi_perform(m->h, &running);
  m->busy = 0;
  // The state pointer is valid only during the call, so it is not left behind.
  for (lc_easy *e = m->first; e != nullptr; e = e->mnext) e->L = nullptr;
  fflush(stdout);
  // A callback's error comes before the library's code, as it names the actual cause.
  if (int n = pending_report(L, m)) return n;
  if (rc != CURLM_OK) return error_report(L, m->mode, LC_MULTI, rc);
  lua_pushinteger(L, running);
  return 1;
}

// m:info_read([remove]) -> 0 when no transfer has ended; else the easy handle
// and true, or the easy handle, nil and its error.
int m_info_read(lua_State *L) {
  lc_multi *m = multi_check(L);
  bool remove = lua_toboolean(L, 2);
  for (;;) {
    int queued = 0;
    CURLMsg *msg = curl_multi_info_read(m->h, &queued);
    if (msg == nullptr) {
      lua_pushinteger(L, 0);
      return 1;
    }
    if (msg->msg != CURLMSG_DONE) continue;
    // Copied now because taking the easy handle out of the multi handle invalidates the message.
    CURLcode result = msg->data.result;
    lc_easy *e = nullptr;
    // The private pointer holds the binding's own record, which leads from the library's handle
    // back to the Lua object. The library types it as char *, hence the cast.
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char **>(&e));
    if (e == nullptr) continue;
    handle_push(L, e);
    // An absolute index, since the nil pushed further down would make -1 point at the wrong value.
    int eidx = lua_gettop(L);
    // The handle is already on the stack, so dropping the multi's reference cannot get it
    // collected before it is returned.
    if (remove && e->multi == m) {
      easy_unlink_multi(e);
      uv_push(L, 1);
      lua_pushnil(L);
      lua_rawsetp(L, -2, e);
      lua_pop(L, 1);
    }
    // A callback's error replaces the result code, which would only say that the transfer was
    // stopped.
    if (e->has_err) {
      lua_pushnil(L);
      cb_take_pending(L, e, eidx);
      return 3;
    }
    if (result == CURLE_OK) {
      lua_pushboolean(L, 1);
      return 2;
    }
    lua_pushnil(L);
    // Pushed rather than reported by the mode: a failed transfer is an ordinary result of this
    // method, even in the raising module.
    error_push(L, LC_EASY, result);
    return 3;
  }
}

int m_wait(lua_State *L) {
  lc_multi *m = multi_check(L);
  // The timeout is in milliseconds. The result counts the descriptors with activity, 0 when the
  // time ran out.
  int timeout = static_cast<int>(luaL_optinteger(L, 2, 1000));
  int fds = 0;
  CURLMcode rc = curl_multi_wait(m->h, nullptr, 0, timeout, &fds);
  if (rc != CURLM_OK) return error_report(L, m->mode, LC_MULTI, rc);
  lua_pushinteger(L, fds);
  return 1;
}

int m_timeout(lua_State *L) {
  lc_multi *m = multi_check(L);
  // The library gives -1 when it has no timeout set and 0 when perform should be called at once.
  long ms = -1;
  CURLMcode rc = curl_multi_timeout(m->h, &ms);
  if (rc != CURLM_OK) return error_report(L, m->mode, LC_MULTI, rc);
  lua_pushinteger(L, ms);
  return 1;
}

// The easy handles must leave before curl_multi_cleanup. The loop ends because each unlink takes
// the head off the list. A null h makes a repeated call, such as collection after close, do
// nothing.
void multi_release(lc_multi *m) {
  if (m->h == nullptr) return;
  while (m->first != nullptr) easy_unlink_multi(m->first);
  curl_multi_cleanup(m->h);
  m->h = nullptr;
}

// Also the __close handler, so closing twice is quiet.
int m_close(lua_State *L) {
  lc_multi *m = multi_raw(L);
  if (m->h == nullptr) return 0;
  if (m->busy) return luaL_error(L, "multi handle is busy");
  multi_release(m);
  // A fresh table drops the references to all the added easy handles at once.
  lua_newtable(L);
  lua_setiuservalue(L, 1, 1);
  return 0;
}

int m_gc(lua_State *L) {
  multi_release(multi_raw(L));
  return 0;
}

int m_tostring(lua_State *L) {
  lc_multi *m = multi_raw(L);
  lua_pushfstring(L, m->h ? "lcurl.multi (%p)" : "lcurl.multi (closed)", static_cast<void *>(m));
  return 1;
}

// ---- share ----

lc_share *share_raw(lua_State *L, int idx) { return static_cast<lc_share *>(luaL_checkudata(L, idx, kShareMeta)); }

int share_set(lua_State *L, lc_share *s, int id, int vidx) {
  CURLSHcode rc = curl_share_setopt(s->h, static_cast<CURLSHoption>(id), long_at(L, vidx));
  return rc == CURLSHE_OK ? 0 : error_report(L, s->mode, LC_SHARE, rc);
}

int share_setopt_table(lua_State *L, lc_share *s, int sidx, int tidx) {
  lua_pushnil(L);
  while (lua_next(L, tidx) != 0) {
    int n = share_set(L, s, opt_at(L, kShareOpts, -2), lua_gettop(L));
    if (n) return n;
    lua_pop(L, 1);
  }
  lua_pushvalue(L, sidx);
  return 1;
}

int s_setopt(lua_State *L) {
  lc_share *s = share_check(L, 1);
  if (lua_istable(L, 2)) return share_setopt_table(L, s, 1, 2);
  int n = share_set(L, s, opt_at(L, kShareOpts, 2), 3);
  if (n) return n;
  lua_settop(L, 1);
  return 1;
}

int s_setopt_named(lua_State *L) {
  lc_share *s = share_check(L, 1);
  int n = share_set(L, s, static_cast<int>(lua_tointeger(L, lua_upvalueindex(1))), 2);
  if (n) return n;
  lua_settop(L, 1);
  return 1;
}

// Easy handles let go first, since curl_share_cleanup refuses while one still uses the share.
void share_release(lc_share *s) {
  if (s->h == nullptr) return;
  while (s->first != nullptr) easy_unlink_share(s->first);
  curl_share_cleanup(s->h);
  s->h = nullptr;
}

int s_close(lua_State *L) {
  lc_share *s = share_raw(L, 1);
  // Looks at every user before anything is changed, so a refused close leaves the share whole. A
  // handle counts as active in its own perform or in that of its multi handle.
  for (lc_easy *e = s->first; e != nullptr; e = e->snext)
    if (e->busy || (e->multi && e->multi->busy)) return luaL_error(L, "share handle is in use by a transfer");
  share_release(s);
  return 0;
}

int s_gc(lua_State *L) {
  share_release(share_raw(L, 1));
  return 0;
}

int s_tostring(lua_State *L) {
  lc_share *s = share_raw(L, 1);
  lua_pushfstring(L, s->h ? "lcurl.share (%p)" : "lcurl.share (closed)", static_cast<void *>(s));
  return 1;
}

// __index of both kinds: methods, then setopt_<name> from the handle's table.
template <size_t N>
int index_with(lua_State *L, const lc_opt_t (&table)[N], lua_CFunction named) {
  lua_pushvalue(L, 2);
  // A miss leaves nil on the stack, and the early returns below hand it back as the lookup's
  // result.
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL || lua_type(L, 2) != LUA_TSTRING) return 1;
  const char *key = lua_tostring(L, 2);
  if (strncmp(key, "setopt_", 7) != 0) return 1;
  // Skips the seven characters of the prefix: "setopt_maxconnects" is looked up as "maxconnects".
  int id = opt_find(table, key + 7);
  if (id < 0) return 1;
  lua_pushinteger(L, id);
  lua_pushcclosure(L, named, 1);
  return 1;
}
int m_index(lua_State *L) { return index_with(L, kMultiOpts, m_setopt_named); }
int s_index(lua_State *L) { return index_with(L, kShareOpts, s_setopt_named); }

const luaL_Reg kMultiMethods[] = {
    {"add_handle", m_add}, {"remove_handle", m_remove}, {"perform", m_perform}, {"info_read", m_info_read},
    {"wait", m_wait},      {"timeout", m_timeout},      {"setopt", m_setopt},   {"close", m_close},
    {nullptr, nullptr},
};
const luaL_Reg kShareMethods[] = {
    {"setopt", s_setopt},
    {"close", s_close},
    {nullptr, nullptr},
};

void meta(lua_State *L, const char *name, const luaL_Reg *methods, lua_CFunction index, lua_CFunction gc, lua_CFunction close,
          lua_CFunction tostring) {
  luaL_newmetatable(L, name);
  lua_newtable(L);
  luaL_setfuncs(L, methods, 0);
  // Takes the method table, left on top by luaL_setfuncs, as the upvalue that index_with searches.
  lua_pushcclosure(L, index, 1);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, gc);
  lua_setfield(L, -2, "__gc");
  // Lets a script declare the handle as a to-be-closed variable.
  lua_pushcfunction(L, close);
  lua_setfield(L, -2, "__close");
  lua_pushcfunction(L, tostring);
  lua_setfield(L, -2, "__tostring");
  lua_pop(L, 1);
}

}  // namespace

lc_share *share_check(lua_State *L, int idx) {
  lc_share *s = share_raw(L, idx);
  if (s->h == nullptr) luaL_error(L, "share handle is closed");
  return s;
}

int multi_new(lua_State *L, int mode) {
  // Noted before the userdata is pushed: without arguments the new handle itself would be in slot
  // 1.
  int opts = lua_istable(L, 1) ? 1 : 0;
  auto *m = static_cast<lc_multi *>(lua_newuserdatauv(L, sizeof(lc_multi), 1));
  // Leaves h null, so m_gc can run even if a step before curl_multi_init raises.
  memset(m, 0, sizeof *m);
  m->mode = mode;
  luaL_setmetatable(L, kMultiMeta);
  lua_newtable(L);
  lua_setiuservalue(L, -2, 1);
  handle_register(L, m, -1);
  m->h = curl_multi_init();
  if (m->h == nullptr) return error_report(L, mode, LC_MULTI, CURLM_OUT_OF_MEMORY);
  if (opts == 0) return 1;
  // If an option fails, the new handle is not returned and its collection cleans it up.
  return multi_setopt_table(L, m, lua_gettop(L), opts);
}

int share_new(lua_State *L, int mode) {
  int opts = lua_istable(L, 1) ? 1 : 0;
  // No user value: the share keeps raw links to its easy handles and does not hold them alive.
  auto *s = static_cast<lc_share *>(lua_newuserdatauv(L, sizeof(lc_share), 0));
  memset(s, 0, sizeof *s);
  s->mode = mode;
  luaL_setmetatable(L, kShareMeta);
  s->h = curl_share_init();
  if (s->h == nullptr) return error_report(L, mode, LC_SHARE, CURLSHE_NOMEM);
  if (opts == 0) return 1;
  return share_setopt_table(L, s, lua_gettop(L), opts);
}

void multi_open(lua_State *L) {
  meta(L, kMultiMeta, kMultiMethods, m_index, m_gc, m_close, m_tostring);
  meta(L, kShareMeta, kShareMethods, s_index, s_gc, s_close, s_tostring);
}

}  // namespace lcurl
