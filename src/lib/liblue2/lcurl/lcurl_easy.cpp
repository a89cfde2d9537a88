// Easy handles: creation, options by the library's own option table,
// perform, reset, close, escaping, and the methods found by option name.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "liblue2/lcurl/lcurl_int.h"
#include "libpal/vfile/qxfile.h"

namespace lcurl {
namespace {

// Only the variable's address matters: it is a registry key that nothing else can have by chance.
char kHandlesKey;  // registry: weak table record address -> userdata

// Also accepts a closed handle, which close, the collector and tostring must cope with; other
// methods go through easy_check.
lc_easy *easy_raw(lua_State *L, int idx) { return static_cast<lc_easy *>(luaL_checkudata(L, idx, kEasyMeta)); }

// Call this only once the library has let go of the lists, after the handle's clean-up or reset.
void lists_free(lc_easy *e) {
  for (lc_list_slot &s : e->lists) {
    curl_slist_free_all(s.list);
    s.list = nullptr;
    s.id = static_cast<CURLoption>(0);
  }
}

// Keeps a list the library now points at, freeing the one it replaces.
bool list_keep(lc_easy *e, CURLoption id, curl_slist *list) {
  lc_list_slot *free_slot = nullptr;
  for (lc_list_slot &s : e->lists) {
    // An option that already has a list gets the new one in the same slot. With a null list the
    // slot is emptied and its id set to 0.
    if (s.id == id && (s.list != nullptr || list == nullptr)) {
      curl_slist_free_all(s.list);
      s.list = list;
      if (list == nullptr) s.id = static_cast<CURLoption>(0);
      return true;
    }
    // The first empty slot is only remembered, as the option may still turn up in a later one;
    // filling it at once could leave two lists under one id.
    if (s.list == nullptr && free_slot == nullptr) free_slot = &s;
  }
  if (list == nullptr) return true;
  // On false the new list still belongs to the caller, who must free it.
  if (free_slot == nullptr) return false;
  free_slot->id = id;
  free_slot->list = list;
  return true;
}

void form_release(lc_easy *e) {
  // users counts the handles that post this form, so each claim made in set_object is given back
  // once.
  if (e->form != nullptr) e->form->users--;
  e->form = nullptr;
}

// The state every handle starts from: the record is found from the library's
// side through the private pointer.
void easy_defaults(lc_easy *e) { curl_easy_setopt(e->h, CURLOPT_PRIVATE, e); }

void uv_set(lua_State *L, int eidx, lua_Integer key, int vidx) {
  // Made absolute before uv_push shifts the top, or a relative index would then point at another
  // value.
  vidx = lua_absindex(L, vidx);
  uv_push(L, eidx);
  lua_pushvalue(L, vidx);
  lua_rawseti(L, -2, key);
  lua_pop(L, 1);
}

CURLcode set_object(lua_State *L, lc_easy *e, int eidx, const curl_easyoption *o, int vidx) {
  bool nil = lua_isnoneornil(L, vidx);
  CURLcode rc = CURLE_OK;
  switch (o->id) {
    case CURLOPT_PRIVATE:  // any Lua value, kept by the binding
      // The value stays on the Lua side because the library's private pointer already holds the
      // record; info_push reads it back under the same key.
      uv_set(L, eidx, o->id, vidx);
      return CURLE_OK;
    case CURLOPT_SHARE: {
      // The argument is checked before the old share is given up, so a wrong type raises with the
      // link unchanged. If the library refuses the new share, the handle is left with none.
      lc_share *s = nil ? nullptr : share_check(L, vidx);
      easy_unlink_share(e);
      if (s != nullptr) {
        rc = curl_easy_setopt(e->h, CURLOPT_SHARE, s->h);
        if (rc == CURLE_OK) {
          e->share = s;
          // Puts the handle at the head of the share's chain, which easy_unlink_share walks to
          // take it out.
          e->snext = s->first;
          s->first = e;
        }
      }
      break;
    }
    case CURLOPT_MIMEPOST: {
      lc_mime *m = nil ? nullptr : mime_check(L, vidx);
      rc = curl_easy_setopt(e->h, CURLOPT_MIMEPOST, m ? m->h : nullptr);
      break;
    }
    case CURLOPT_HTTPPOST: {
      lc_form *f = nil ? nullptr : form_check(L, vidx);
      rc = curl_easy_setopt(e->h, CURLOPT_HTTPPOST, f ? f->first : nullptr);
      if (rc == CURLE_OK) {
        // The old form is released only after the library took the new one. Setting the same form
        // again takes its count from 1 to 0 and back to 1.
        form_release(e);
        e->form = f;
        if (f != nullptr) f->users++;
      }
      break;
    }
    case CURLOPT_STREAM_DEPENDS:
    case CURLOPT_STREAM_DEPENDS_E: {
      lc_easy *d = nil ? nullptr : easy_check(L, vidx);
      rc = curl_easy_setopt(e->h, o->id, d ? d->h : nullptr);
      break;
    }
    default:
      // luaL_error does not return; the cast only satisfies the return type.
      return static_cast<CURLcode>(luaL_error(L, "option %s is not supported", o->name));
  }
  // The library keeps bare pointers to these objects, so the handle's table holds the Lua value to
  // stop it from being collected while in use.
  if (rc == CURLE_OK) uv_set(L, eidx, o->id, vidx);
  return rc;
}

}  // namespace

// Gives null for nil and also for an empty table, so both clear an option. The caller owns the
// returned list.
curl_slist *slist_from(lua_State *L, int idx) {
  if (lua_isnoneornil(L, idx)) return nullptr;
  luaL_checktype(L, idx, LUA_TTABLE);
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
  // Checked first, so no half-built list is left behind by a raised error.
  for (lua_Integer i = 1; i <= n; i++) {
    if (lua_rawgeti(L, idx, i) != LUA_TSTRING) luaL_error(L, "list entry %d is not a string", static_cast<int>(i));
    lua_pop(L, 1);
  }
  curl_slist *list = nullptr;
  bool failed = false;
  for (lua_Integer i = 1; i <= n && !failed; i++) {
    lua_rawgeti(L, idx, i);
    // The library copies the text, so the Lua string can be popped. On failure it returns null and
    // leaves the list as it was, which is why list is kept apart for freeing.
    curl_slist *next = curl_slist_append(list, lua_tostring(L, -1));
    lua_pop(L, 1);
    if (next == nullptr) failed = true;
    else list = next;
  }
  if (failed) {
    curl_slist_free_all(list);
    luaL_error(L, "not enough memory");
  }
  return list;
}

// The handle's one user value is the table with its callbacks, their contexts and the objects its
// options refer to.
void uv_push(lua_State *L, int idx) { lua_getiuservalue(L, idx, 1); }

// The library's default output goes to C's stdout, the script's to the
// program's stream: what the script wrote first is sent out first.
void stdout_sync() { qx_fflush(qx_stdout); }

// Lets code that has only the record's address find the userdata; the table's weak values mean
// that this does not keep the handle alive.
void handle_register(lua_State *L, const void *rec, int idx) {
  idx = lua_absindex(L, idx);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kHandlesKey);
  lua_pushvalue(L, idx);
  lua_rawsetp(L, -2, rec);
  lua_pop(L, 1);
}

// Pushes exactly one value, nil when the record has no live userdata.
void handle_push(lua_State *L, const void *rec) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kHandlesKey);
  lua_rawgetp(L, -1, rec);
  lua_remove(L, -2);
}

lc_easy *easy_test(lua_State *L, int idx) { return static_cast<lc_easy *>(luaL_testudata(L, idx, kEasyMeta)); }

lc_easy *easy_check(lua_State *L, int idx) {
  lc_easy *e = easy_raw(L, idx);
  if (e->h == nullptr) luaL_error(L, "easy handle is closed");
  return e;
}

// Takes the handle out of the share's chain and tells the library. Walking by the address of each
// link makes the head no special case: in A, B, C, removing B makes A's snext point to C.
void easy_unlink_share(lc_easy *e) {
  lc_share *s = e->share;
  if (s == nullptr) return;
  for (lc_easy **p = &s->first; *p != nullptr; p = &(*p)->snext)
    if (*p == e) {
      *p = e->snext;
      break;
    }
  if (e->h != nullptr) curl_easy_setopt(e->h, CURLOPT_SHARE, nullptr);
  e->share = nullptr;
  e->snext = nullptr;
}

void easy_unlink_multi(lc_easy *e) {
  lc_multi *m = e->multi;
  if (m == nullptr) return;
  for (lc_easy **p = &m->first; *p != nullptr; p = &(*p)->mnext)
    if (*p == e) {
      *p = e->mnext;
      break;
    }
  // Both sides must still be open for this call, so easy_release unlinks before it cleans up the
  // easy handle.
  if (m->h != nullptr && e->h != nullptr) curl_multi_remove_handle(m->h, e->h);
  e->multi = nullptr;
  e->mnext = nullptr;
}

namespace {

// Releases everything of the library's side; safe to repeat.
void easy_release(lc_easy *e) {
  // A null h marks a handle that was closed before or whose creation failed; in both cases there
  // is nothing to release.
  if (e->h == nullptr) return;
  easy_unlink_multi(e);
  easy_unlink_share(e);
  form_release(e);
  // The handle goes before its lists, because until then the library still points at them.
  curl_easy_cleanup(e->h);
  e->h = nullptr;
  lists_free(e);
}

// Sets one option from the value at vidx (and a callback's context at
// vidx + 1); returns the library's result. Bad argument types raise.
CURLcode apply(lua_State *L, lc_easy *e, int eidx, const curl_easyoption *o, int vidx) {
  bool nil = lua_isnoneornil(L, vidx);
  if (o->id == CURLOPT_POSTFIELDS || o->id == CURLOPT_COPYPOSTFIELDS) {
    // The body is copied with its length, so it may hold any byte and need
    // not outlive the call.
    if (nil) {
      // The size goes back to the library's default too, or the length of the last body would stay
      // in force.
      curl_easy_setopt(e->h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
      return curl_easy_setopt(e->h, CURLOPT_POSTFIELDS, nullptr);
    }
    size_t len = 0;
    const char *s = luaL_checklstring(L, vidx, &len);
    // The size must come first, as the copy takes that many bytes. For a body of "a", a zero byte
    // and "b" it is 3; without it the copy would end after the "a".
    CURLcode rc = curl_easy_setopt(e->h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(len));
    return rc != CURLE_OK ? rc : curl_easy_setopt(e->h, CURLOPT_COPYPOSTFIELDS, s);
  }
  switch (o->type) {
    case CURLOT_LONG:
    case CURLOT_VALUES: {
      // true and false become 1 and 0; nil raises here, unlike for the string, list and blob
      // options.
      long v = lua_isboolean(L, vidx) ? lua_toboolean(L, vidx) : static_cast<long>(luaL_checkinteger(L, vidx));
      return curl_easy_setopt(e->h, o->id, v);
    }
    case CURLOT_OFF_T:
      return curl_easy_setopt(e->h, o->id, static_cast<curl_off_t>(luaL_checkinteger(L, vidx)));
    case CURLOT_STRING: {
      return curl_easy_setopt(e->h, o->id, nil ? nullptr : luaL_checkstring(L, vidx));
    }
    case CURLOT_SLIST: {
      curl_slist *list = slist_from(L, vidx);
      // The library gets the new list before list_keep frees the old one, so it does not point at
      // freed memory in between.
      CURLcode rc = curl_easy_setopt(e->h, o->id, list);
      if (rc != CURLE_OK) {
        curl_slist_free_all(list);
        return rc;
      }
      if (!list_keep(e, o->id, list)) {
        // No slot was free, so the option is cleared before the list is freed and before the error
        // leaves this function.
        curl_easy_setopt(e->h, o->id, static_cast<curl_slist *>(nullptr));
        curl_slist_free_all(list);
        return static_cast<CURLcode>(luaL_error(L, "too many list options on one handle"));
      }
      return CURLE_OK;
    }
    case CURLOT_BLOB: {
      if (nil) return curl_easy_setopt(e->h, o->id, static_cast<curl_blob *>(nullptr));
      curl_blob blob{};
      size_t len = 0;
      blob.data = const_cast<char *>(luaL_checklstring(L, vidx, &len));
      blob.len = len;
      // With this flag the library makes its own copy, so neither the local struct nor the Lua
      // string has to outlive the call.
      blob.flags = CURL_BLOB_COPY;
      return curl_easy_setopt(e->h, o->id, &blob);
    }
    case CURLOT_OBJECT:
      return set_object(L, e, eidx, o, vidx);
    case CURLOT_FUNCTION:
      return static_cast<CURLcode>(cb_set(L, e, eidx, o->id, vidx));
    default:
      break;
  }
  // Option types without a case above end here, such as the callback data pointers, which cb_set
  // fills with the record.
  return static_cast<CURLcode>(luaL_error(L, "option %s is set by the binding itself", o->name));
}

const curl_easyoption *option_at(lua_State *L, int idx) {
  const curl_easyoption *o = nullptr;
  // A number is looked up without turning it into a string. Such a conversion would change the key
  // on the stack in place and confuse lua_next in apply_table.
  if (lua_type(L, idx) == LUA_TNUMBER) o = curl_easy_option_by_id(static_cast<CURLoption>(luaL_checkinteger(L, idx)));
  else o = curl_easy_option_by_name(luaL_checkstring(L, idx));
  if (o == nullptr) luaL_error(L, "unknown option: %s", luaL_tolstring(L, idx, nullptr));
  return o;
}

// Options from the pairs of the table at tidx; the first failure stops.
int apply_table(lua_State *L, lc_easy *e, int eidx, int tidx) {
  // lua_next gives no fixed order, so options that depend on order need separate setopt calls.
  // Those applied before a failure stay set.
  lua_pushnil(L);
  while (lua_next(L, tidx) != 0) {
    const curl_easyoption *o = option_at(L, -2);
    // The value is on top of the stack, so cb_set finds nothing after it: a function given in a
    // table gets no context, while an object still works.
    CURLcode rc = apply(L, e, eidx, o, lua_gettop(L));
    // Drops the value and keeps the key, which lua_next needs for the next step.
    lua_pop(L, 1);
    if (rc != CURLE_OK) {
      lua_pop(L, 1);
      return error_report(L, e->mode, LC_EASY, rc);
    }
  }
  // Returns the handle, so calls can be chained and easy_new can use this as its own result.
  lua_pushvalue(L, eidx);
  return 1;
}

int l_setopt(lua_State *L) {
  lc_easy *e = easy_check(L, 1);
  if (lua_istable(L, 2)) return apply_table(L, e, 1, 2);
  const curl_easyoption *o = option_at(L, 2);
  CURLcode rc = apply(L, e, 1, o, 3);
  if (rc != CURLE_OK) return error_report(L, e->mode, LC_EASY, rc);
  lua_settop(L, 1);
  return 1;
}

// e:setopt_<name>(value[, context]): the option is the closure's upvalue.
int l_setopt_named(lua_State *L) {
  lc_easy *e = easy_check(L, 1);
  // The pointer refers to an entry of the library's static option table, so it stays valid as long
  // as the closure.
  const auto *o = static_cast<const curl_easyoption *>(lua_touserdata(L, lua_upvalueindex(1)));
  CURLcode rc = apply(L, e, 1, o, 2);
  if (rc != CURLE_OK) return error_report(L, e->mode, LC_EASY, rc);
  lua_settop(L, 1);
  return 1;
}

int l_getinfo(lua_State *L) {
  lc_easy *e = easy_check(L, 1);
  // A number is taken as the id itself; a name goes through the table, which gives -1 when it is
  // unknown.
  int id = lua_type(L, 2) == LUA_TNUMBER ? static_cast<int>(luaL_checkinteger(L, 2)) : info_id_by_name(luaL_checkstring(L, 2));
  if (id < 0) return luaL_argerror(L, 2, "unknown information");
  return info_push(L, e, 1, id);
}

int l_getinfo_named(lua_State *L) {
  lc_easy *e = easy_check(L, 1);
  return info_push(L, e, 1, static_cast<int>(lua_tointeger(L, lua_upvalueindex(1))));
}

// Callbacks run inside curl_easy_perform on this Lua state. Their errors are caught in run and
// stored, so the call returns normally and busy and L are put back on that path too.
int l_perform(lua_State *L) {
  lc_easy *e = easy_check(L, 1);
  if (e->busy) return luaL_error(L, "easy handle is busy");
  cb_clear_pending(L, e, 1);
  stdout_sync();
  // run refuses to call the script while this is null, so it is set just for the length of the
  // transfer.
  e->L = L;
  // Stops a callback from performing, resetting or closing the handle that is calling it.
  e->busy = 1;
  CURLcode rc = curl_easy_perform(e->h);
  e->busy = 0;
  e->L = nullptr;
  // Sends out what the library wrote to C's stdout before the script writes more to its own
  // stream.
  fflush(stdout);
  // A callback's own error comes before rc, which would tell no more than that the transfer was
  // stopped.
  if (e->has_err) {
    cb_take_pending(L, e, 1);
    if (e->mode == LC_RAISE) return lua_error(L);
    lua_pushnil(L);
    // Moves the nil below the error, giving the usual pair of nil and error.
    lua_insert(L, -2);
    return 2;
  }
  if (rc != CURLE_OK) return error_report(L, e->mode, LC_EASY, rc);
  lua_settop(L, 1);
  return 1;
}

int l_reset(lua_State *L) {
  lc_easy *e = easy_check(L, 1);
  if (e->busy) return luaL_error(L, "easy handle is busy");
  // A library reset leaves the share in place, so it is undone by hand. The link to a multi handle
  // is not touched.
  easy_unlink_share(e);
  form_release(e);
  curl_easy_reset(e->h);
  // After the reset no option points at the lists any more; the reset also wiped the private
  // pointer, which easy_defaults then puts back.
  lists_free(e);
  easy_defaults(e);
  // A fresh table drops the callbacks and objects of the old options in one step.
  lua_newtable(L);
  lua_setiuservalue(L, 1, 1);
  lua_settop(L, 1);
  return 1;
}

int l_close(lua_State *L) {
  lc_easy *e = easy_raw(L, 1);
  // A second close does nothing, so a handle closed by hand may also be a to-be-closed variable.
  if (e->h == nullptr) return 0;
  if (e->busy || (e->multi != nullptr && e->multi->busy)) return luaL_error(L, "easy handle is busy");
  // Read now, because easy_release sets the field to null.
  lc_multi *m = e->multi;
  easy_release(e);
  if (m != nullptr) {  // the multi handle no longer keeps this one alive
    handle_push(L, m);
    if (!lua_isnil(L, -1)) {
      uv_push(L, -1);
      lua_pushnil(L);
      lua_rawsetp(L, -2, e);
    }
    lua_settop(L, 1);
  }
  lua_newtable(L);
  lua_setiuservalue(L, 1, 1);
  return 0;
}

int l_gc(lua_State *L) {
  easy_release(easy_raw(L, 1));
  return 0;
}

int l_escape(lua_State *L) {
  lc_easy *e = easy_check(L, 1);
  size_t len = 0;
  const char *s = luaL_checklstring(L, 2, &len);
  // The library takes the length as an int, so a longer text is refused before the cast.
  luaL_argcheck(L, len <= 0x7fffffff, 2, "text too long");
  char *out = curl_easy_escape(e->h, s, static_cast<int>(len));
  if (out == nullptr) return error_report(L, e->mode, LC_EASY, CURLE_OUT_OF_MEMORY);
  lua_pushstring(L, out);
  curl_free(out);
  return 1;
}

int l_unescape(lua_State *L) {
  lc_easy *e = easy_check(L, 1);
  size_t len = 0;
  const char *s = luaL_checklstring(L, 2, &len);
  luaL_argcheck(L, len <= 0x7fffffff, 2, "text too long");
  int out_len = 0;
  char *out = curl_easy_unescape(e->h, s, static_cast<int>(len), &out_len);
  if (out == nullptr) return error_report(L, e->mode, LC_EASY, CURLE_OUT_OF_MEMORY);
  // Unescaped text may hold zero bytes, so its length is passed on: "a%00b" gives 3 bytes, where a
  // plain C string would end after one.
  lua_pushlstring(L, out, static_cast<size_t>(out_len));
  curl_free(out);
  return 1;
}

int l_pause(lua_State *L) {
  lc_easy *e = easy_check(L, 1);
  CURLcode rc = curl_easy_pause(e->h, static_cast<int>(luaL_checkinteger(L, 2)));
  if (rc != CURLE_OK) return error_report(L, e->mode, LC_EASY, rc);
  lua_settop(L, 1);
  return 1;
}

int l_mime(lua_State *L) {
  easy_check(L, 1);
  return mime_new(L, 1);
}

int l_tostring(lua_State *L) {
  lc_easy *e = easy_raw(L, 1);
  lua_pushfstring(L, e->h ? "lcurl.easy (%p)" : "lcurl.easy (closed)", static_cast<void *>(e));
  return 1;
}

// Methods first; then setopt_<option> and getinfo_<information> by name,
// made once and kept in the method table.
int l_index(lua_State *L) {
  lua_pushvalue(L, 2);
  // Upvalue 1 is the method table. Whatever it holds is returned, nil included when the key is not
  // a string.
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL || lua_type(L, 2) != LUA_TSTRING) return 1;
  const char *key = lua_tostring(L, 2);
  if (strncmp(key, "setopt_", 7) == 0) {
    // For "setopt_url" the part looked up is "url". An unknown name returns the nil still on top
    // of the stack.
    const curl_easyoption *o = curl_easy_option_by_name(key + 7);
    if (o == nullptr) return 1;
    lua_pushlightuserdata(L, const_cast<curl_easyoption *>(o));
    lua_pushcclosure(L, l_setopt_named, 1);
  } else if (strncmp(key, "getinfo_", 8) == 0) {
    int id = info_id_by_name(key + 8);
    if (id < 0) return 1;
    lua_pushinteger(L, id);
    lua_pushcclosure(L, l_getinfo_named, 1);
  } else {
    return 1;
  }
  lua_pushvalue(L, 2);
  lua_pushvalue(L, -2);
  // Stored under the key as written, so the next access stops at the first lookup; the copy of the
  // closure left on the stack is the result.
  lua_rawset(L, lua_upvalueindex(1));
  return 1;
}

const luaL_Reg kMethods[] = {
    {"setopt", l_setopt},
    {"getinfo", l_getinfo},
    {"perform", l_perform},
    {"reset", l_reset},
    {"close", l_close},
    {"escape", l_escape},
    {"unescape", l_unescape},
    {"pause", l_pause},
    {"mime", l_mime},
    {nullptr, nullptr},
};

}  // namespace

int easy_new(lua_State *L, int mode) {
  int opts = lua_istable(L, 1) ? 1 : 0;
  auto *e = static_cast<lc_easy *>(lua_newuserdatauv(L, sizeof(lc_easy), 1));
  // Zeroed before the metatable is set: if a later step raises, the collector finds a null h and
  // releases nothing.
  memset(e, 0, sizeof *e);
  e->mode = mode;
  luaL_setmetatable(L, kEasyMeta);
  int eidx = lua_gettop(L);
  lua_newtable(L);
  // The table must be there before any option is applied, since callbacks and objects are stored
  // in it.
  lua_setiuservalue(L, eidx, 1);
  handle_register(L, e, eidx);
  e->h = curl_easy_init();
  if (e->h == nullptr) return error_report(L, mode, LC_EASY, CURLE_FAILED_INIT);
  easy_defaults(e);
  if (opts == 0) return 1;
  return apply_table(L, e, eidx, opts);
}

void easy_open(lua_State *L) {
  // The metatable and the weak table are shared by both module variants, so the second one to open
  // leaves them alone.
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kHandlesKey) != LUA_TNIL) {  // the other variant set it up
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  lua_newtable(L);  // the weak table of records
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kHandlesKey);
  luaL_newmetatable(L, kEasyMeta);
  luaL_newlib(L, kMethods);
  // The methods become an upvalue of l_index instead of the __index table itself, which lets it
  // build the named methods on demand.
  lua_pushcclosure(L, l_index, 1);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, l_gc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, l_close);
  lua_setfield(L, -2, "__close");
  lua_pushcfunction(L, l_tostring);
  lua_setfield(L, -2, "__tostring");
  lua_pop(L, 1);
}

}  // namespace lcurl
