// Form posts: MIME structures with their parts (easy:mime()), and the older
// form builder (lcurl.form()) with its content, buffer and file parts.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "liblue2/lcurl/lcurl_int.h"

namespace lcurl {
namespace {

// ---- mime ----

lc_mime *mime_raw(lua_State *L, int idx) { return static_cast<lc_mime *>(luaL_checkudata(L, idx, kMimeMeta)); }

// A part record borrows its pointer: curl_mime_free destroys the parts along with their mime, so
// p->h dangles once mime->h is null. Every part method calls this first for that reason. The mime
// record itself is still readable, since m_addpart stores it as the part's user value.
lc_part *part_check(lua_State *L) {
  auto *p = static_cast<lc_part *>(luaL_checkudata(L, 1, kPartMeta));
  if (p->mime->h == nullptr) luaL_error(L, "mime part of a freed mime");
  return p;
}

// On success the stack is cut back to slot 1 and that value returned, so part methods can be
// chained. Callers must have the part in slot 1; m_addpart moves it there before calling.
int part_result(lua_State *L, lc_part *p, CURLcode rc) {
  if (rc != CURLE_OK) return error_report(L, p->mime->mode, LC_EASY, rc);
  lua_settop(L, 1);
  return 1;
}

// Absent or nil becomes a null pointer, which the library takes as a request to remove the setting
// from the part.
const char *opt_string(lua_State *L, int idx) { return lua_isnoneornil(L, idx) ? nullptr : luaL_checkstring(L, idx); }

// The last argument, 1, hands the list to the part, which then frees it with itself. Ownership
// passes on success only, so a failed call frees the list here. A nil at idx gives a null list,
// which clears the part's headers.
CURLcode part_headers(lua_State *L, lc_part *p, int idx) {
  curl_slist *list = slist_from(L, idx);
  CURLcode rc = curl_mime_headers(p->h, list, 1);
  if (rc != CURLE_OK) curl_slist_free_all(list);
  return rc;
}

// part:data(bytes[, type[, name[, headers]]])
int p_data(lua_State *L) {
  lc_part *p = part_check(L);
  size_t len = 0;
  const char *s = luaL_checklstring(L, 2, &len);
  // The library copies the bytes, so the Lua string need not outlive this call, and the explicit
  // length keeps embedded zero bytes. The later steps run only while rc is CURLE_OK; what was set
  // before a failure stays on the part.
  CURLcode rc = curl_mime_data(p->h, s, len);
  if (rc == CURLE_OK && !lua_isnoneornil(L, 3)) rc = curl_mime_type(p->h, luaL_checkstring(L, 3));
  if (rc == CURLE_OK && !lua_isnoneornil(L, 4)) rc = curl_mime_name(p->h, luaL_checkstring(L, 4));
  if (rc == CURLE_OK && !lua_isnoneornil(L, 5)) rc = part_headers(L, p, 5);
  return part_result(L, p, rc);
}

// part:filedata(path[, type[, name[, filename[, headers]]]])
int p_filedata(lua_State *L) {
  lc_part *p = part_check(L);
  CURLcode rc = curl_mime_filedata(p->h, luaL_checkstring(L, 2));
  if (rc == CURLE_OK && !lua_isnoneornil(L, 3)) rc = curl_mime_type(p->h, luaL_checkstring(L, 3));
  if (rc == CURLE_OK && !lua_isnoneornil(L, 4)) rc = curl_mime_name(p->h, luaL_checkstring(L, 4));
  // This has to follow curl_mime_filedata, which sets the part's remote file name to the base name
  // of the path. For path "/tmp/a.txt" and filename "b.txt" the part is sent as b.txt.
  if (rc == CURLE_OK && !lua_isnoneornil(L, 5)) rc = curl_mime_filename(p->h, luaL_checkstring(L, 5));
  if (rc == CURLE_OK && !lua_isnoneornil(L, 6)) rc = part_headers(L, p, 6);
  return part_result(L, p, rc);
}

int p_name(lua_State *L) {
  lc_part *p = part_check(L);
  return part_result(L, p, curl_mime_name(p->h, opt_string(L, 2)));
}
int p_filename(lua_State *L) {
  lc_part *p = part_check(L);
  return part_result(L, p, curl_mime_filename(p->h, opt_string(L, 2)));
}
int p_type(lua_State *L) {
  lc_part *p = part_check(L);
  return part_result(L, p, curl_mime_type(p->h, opt_string(L, 2)));
}
int p_encoder(lua_State *L) {
  lc_part *p = part_check(L);
  return part_result(L, p, curl_mime_encoder(p->h, opt_string(L, 2)));
}
int p_headers(lua_State *L) {
  lc_part *p = part_check(L);
  return part_result(L, p, part_headers(L, p, 2));
}

// Fields of mime:addpart{...}, applied in this order.
CURLcode part_fields(lua_State *L, lc_part *p, int t) {
  CURLcode rc = CURLE_OK;
  if (lua_getfield(L, t, "data") != LUA_TNIL) {
    size_t len = 0;
    const char *s = luaL_checklstring(L, -1, &len);
    rc = curl_mime_data(p->h, s, len);
  }
  lua_pop(L, 1);
  // A part holds one content, and the last one set wins: with both data and filedata given, the
  // file is sent.
  if (rc == CURLE_OK && lua_getfield(L, t, "filedata") != LUA_TNIL) rc = curl_mime_filedata(p->h, luaL_checkstring(L, -1));
  lua_pop(L, 1);
  if (rc == CURLE_OK && lua_getfield(L, t, "name") != LUA_TNIL) rc = curl_mime_name(p->h, luaL_checkstring(L, -1));
  lua_pop(L, 1);
  // Comes after filedata so that an explicit name replaces the one taken from the path.
  if (rc == CURLE_OK && lua_getfield(L, t, "filename") != LUA_TNIL) rc = curl_mime_filename(p->h, luaL_checkstring(L, -1));
  lua_pop(L, 1);
  if (rc == CURLE_OK && lua_getfield(L, t, "type") != LUA_TNIL) rc = curl_mime_type(p->h, luaL_checkstring(L, -1));
  lua_pop(L, 1);
  if (rc == CURLE_OK && lua_getfield(L, t, "encoder") != LUA_TNIL) rc = curl_mime_encoder(p->h, luaL_checkstring(L, -1));
  lua_pop(L, 1);
  if (rc == CURLE_OK && lua_getfield(L, t, "headers") != LUA_TNIL) rc = part_headers(L, p, lua_gettop(L));
  lua_pop(L, 1);
  return rc;
}

// The new part belongs to the mime structure from the moment it is made. If a later step raises,
// it is still attached there and is freed with the mime, so nothing needs undoing.
int m_addpart(lua_State *L) {
  lc_mime *m = mime_check(L, 1);
  curl_mimepart *h = curl_mime_addpart(m->h);
  if (h == nullptr) return error_report(L, m->mode, LC_EASY, CURLE_OUT_OF_MEMORY);
  auto *p = static_cast<lc_part *>(lua_newuserdatauv(L, sizeof(lc_part), 1));
  p->h = h;
  p->mime = m;
  luaL_setmetatable(L, kPartMeta);
  lua_pushvalue(L, 1);  // the part keeps its mime alive
  lua_setiuservalue(L, -2, 1);
  // Called without a second argument, slot 2 holds the new part itself. That is a userdata and no
  // table, so the part is returned as it is.
  if (!lua_istable(L, 2)) return 1;
  // Moves the part over the mime in slot 1, which leaves the field table at 2 and lets part_result
  // return the part. The mime stays reachable through the part's user value.
  lua_replace(L, 1);
  CURLcode rc = part_fields(L, p, 2);
  return part_result(L, p, rc);
}

// Serves as both the free method and __gc. It uses mime_raw rather than mime_check because a mime
// freed by hand is collected later too; the null pointer then makes curl_mime_free do nothing.
int m_free(lua_State *L) {
  lc_mime *m = mime_raw(L, 1);
  curl_mime_free(m->h);
  m->h = nullptr;
  return 0;
}

int m_tostring(lua_State *L) {
  lc_mime *m = mime_raw(L, 1);
  lua_pushfstring(L, m->h ? "lcurl.mime (%p)" : "lcurl.mime (freed)", static_cast<void *>(m));
  return 1;
}

int p_tostring(lua_State *L) {
  lua_pushfstring(L, "lcurl.mimepart (%p)", lua_touserdata(L, 1));
  return 1;
}

// ---- form ----

lc_form *form_raw(lua_State *L) { return static_cast<lc_form *>(luaL_checkudata(L, 1, kFormMeta)); }

// The parts go first because their content headers point into the lists, which curl_formfree
// leaves to the caller. All pointers end up null, so a second call does nothing and the form can
// take new parts.
void form_release(lc_form *f) {
  curl_formfree(f->first);
  f->first = f->last = nullptr;
  while (f->lists != nullptr) {
    lc_form_list *n = f->lists->next;
    curl_slist_free_all(f->lists->list);
    free(f->lists);
    f->lists = n;
  }
}

// Keeps a string the form points at without copying it (by the form's user value).
void form_keep(lua_State *L, int idx) {
  // Made absolute because the pushes below would shift a negative index.
  idx = lua_absindex(L, idx);
  lua_getiuservalue(L, 1, 1);
  lua_pushvalue(L, idx);
  // Appends to the table: with two strings kept, the length is 2 and this one goes to index 3.
  // Entries are not removed here, so a string lives as long as the form.
  lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
  lua_pop(L, 1);
}

// Adds one part from the rows; headers (a list at hidx, 0 for none) go last.
int form_add(lua_State *L, lc_form *f, curl_forms *rows, int n, int hidx) {
  // Needs two free rows after the first n, one for the headers and one for the end mark. The
  // callers size for that: add_content fills at most 4 of 6, add_buffer 5 of 7, add_file 4 of 6.
  lc_form_list *kept = nullptr;
  if (hidx != 0 && !lua_isnoneornil(L, hidx)) {
    curl_slist *list = slist_from(L, hidx);
    kept = static_cast<lc_form_list *>(malloc(sizeof(lc_form_list)));
    if (kept == nullptr) {
      curl_slist_free_all(list);
      return luaL_error(L, "not enough memory");
    }
    // The list is linked to the form before the part is added, so form_release frees it even when
    // curl_formadd fails.
    kept->list = list;
    kept->next = f->lists;
    f->lists = kept;
    rows[n].option = CURLFORM_CONTENTHEADER;
    rows[n++].value = reinterpret_cast<const char *>(list);
  }
  rows[n].option = CURLFORM_END;
  // Two end marks are needed: the one in rows ends the array, the one here ends the argument list.
  CURLFORMcode rc = curl_formadd(&f->first, &f->last, CURLFORM_ARRAY, rows, CURLFORM_END);
  // A form record has no mode, so its failures are raised for both module variants.
  if (rc != CURL_FORMADD_OK) return error_report(L, LC_RAISE, LC_FORM, rc);
  lua_settop(L, 1);
  return 1;
}

// A form has no closed state: after free it is merely empty and can be filled again, so the type
// check is enough.
lc_form *form_open_check(lua_State *L) { return form_raw(L); }

// form:add_content(name, content[, type[, headers]])
int f_add_content(lua_State *L) {
  lc_form *f = form_open_check(L);
  curl_forms rows[6];
  int n = 0;
  size_t len = 0;
  rows[n].option = CURLFORM_COPYNAME, rows[n++].value = luaL_checkstring(L, 2);
  rows[n].option = CURLFORM_COPYCONTENTS, rows[n++].value = luaL_checklstring(L, 3, &len);
  // The value field of a row is a pointer, so the length travels as one. It lets contents with
  // embedded zero bytes through whole, where the library would otherwise stop at the first.
  rows[n].option = CURLFORM_CONTENTSLENGTH, rows[n++].value = reinterpret_cast<const char *>(static_cast<uintptr_t>(len));
  // The comma joins both assignments into one statement, so the if governs both and n does not
  // move when the type is left out.
  if (!lua_isnoneornil(L, 4)) rows[n].option = CURLFORM_CONTENTTYPE, rows[n++].value = luaL_checkstring(L, 4);
  return form_add(L, f, rows, n, 5);
}

// form:add_buffer(name, filename, content[, type[, headers]])
int f_add_buffer(lua_State *L) {
  lc_form *f = form_open_check(L);
  curl_forms rows[7];
  int n = 0;
  size_t len = 0;
  rows[n].option = CURLFORM_COPYNAME, rows[n++].value = luaL_checkstring(L, 2);
  rows[n].option = CURLFORM_BUFFER, rows[n++].value = luaL_checkstring(L, 3);
  // CURLFORM_BUFFERPTR stores the address without copying, unlike CURLFORM_COPYCONTENTS in
  // add_content.
  rows[n].option = CURLFORM_BUFFERPTR, rows[n++].value = luaL_checklstring(L, 4, &len);
  rows[n].option = CURLFORM_BUFFERLENGTH, rows[n++].value = reinterpret_cast<const char *>(static_cast<uintptr_t>(len));
  if (!lua_isnoneornil(L, 5)) rows[n].option = CURLFORM_CONTENTTYPE, rows[n++].value = luaL_checkstring(L, 5);
  // Both strings are anchored before form_add links the part. Anchoring can raise for lack of
  // memory, and in this order no part is left pointing at a string that may be collected.
  form_keep(L, 3);  // the name and the buffer are used in place when the post is sent
  form_keep(L, 4);
  return form_add(L, f, rows, n, 6);
}

// form:add_file(name, path[, type[, filename[, headers]]])
int f_add_file(lua_State *L) {
  lc_form *f = form_open_check(L);
  curl_forms rows[6];
  int n = 0;
  rows[n].option = CURLFORM_COPYNAME, rows[n++].value = luaL_checkstring(L, 2);
  // Only the path is recorded here; the file is read when the post is sent or when form:get()
  // runs.
  rows[n].option = CURLFORM_FILE, rows[n++].value = luaL_checkstring(L, 3);
  if (!lua_isnoneornil(L, 4)) rows[n].option = CURLFORM_CONTENTTYPE, rows[n++].value = luaL_checkstring(L, 4);
  // Sent to the server in place of the local file's name.
  if (!lua_isnoneornil(L, 5)) rows[n].option = CURLFORM_FILENAME, rows[n++].value = luaL_checkstring(L, 5);
  form_keep(L, 3);
  return form_add(L, f, rows, n, 6);
}

// A growing C buffer for form_append. p is null until the first bytes arrive, len never exceeds
// cap, and failed records that a realloc was refused.
struct form_text {
  char *p;
  size_t len, cap;
  bool failed;
};

// Called by curl_formget for each piece of text; returning less than len makes it stop. It makes
// no Lua call, so no Lua error can jump across the library's frames.
size_t form_append(void *arg, const char *buf, size_t len) {
  auto *t = static_cast<form_text *>(arg);
  if (t->len + len > t->cap) {
    // Doubles until the piece fits: 4000 bytes held plus 300 new exceed 4096, so the capacity
    // becomes 8192. A first piece of 10000 bytes goes from 4096 through 8192 to 16384.
    size_t cap = t->cap ? t->cap * 2 : 4096;
    while (cap < t->len + len) cap *= 2;
    char *p = static_cast<char *>(realloc(t->p, cap));
    // A refused realloc leaves the old block valid and still at t->p, where f_get frees it.
    if (p == nullptr) {
      t->failed = true;
      return 0;
    }
    t->p = p;
    t->cap = cap;
  }
  memcpy(t->p + t->len, buf, len);
  t->len += len;
  return len;
}

// form:get() -> the post's text as it would be sent.
int f_get(lua_State *L) {
  lc_form *f = form_open_check(L);
  form_text t{nullptr, 0, 0, false};
  int rc = curl_formget(f->first, &t, form_append);
  if (rc != 0 || t.failed) {
    free(t.p);
    return error_report(L, LC_RAISE, LC_FORM, CURL_FORMADD_MEMORY);
  }
  // A form without parts produces no text, so p is still null and an empty string is pushed.
  lua_pushlstring(L, t.p ? t.p : "", t.len);  // copied before the buffer goes
  free(t.p);
  return 1;
}

int f_free(lua_State *L) {
  lc_form *f = form_raw(L);
  // An easy handle that has the form set holds its raw pointer, so freeing now would leave it
  // dangling. This raises in both module variants.
  if (f->users > 0) return luaL_error(L, "form is in use by an easy handle");
  form_release(f);
  return 0;
}

// Unlike free, this does not look at users. After an earlier free it finds null pointers and does
// nothing.
int f_gc(lua_State *L) {
  form_release(form_raw(L));
  return 0;
}

int f_tostring(lua_State *L) {
  lua_pushfstring(L, "lcurl.form (%p)", lua_touserdata(L, 1));
  return 1;
}

const luaL_Reg kMimeMethods[] = {{"addpart", m_addpart}, {"free", m_free}, {nullptr, nullptr}};
const luaL_Reg kPartMethods[] = {
    {"data", p_data}, {"filedata", p_filedata}, {"name", p_name},       {"filename", p_filename},
    {"type", p_type}, {"encoder", p_encoder},   {"headers", p_headers}, {nullptr, nullptr},
};
const luaL_Reg kFormMethods[] = {
    {"add_content", f_add_content}, {"add_buffer", f_add_buffer}, {"add_file", f_add_file},
    {"get", f_get},                 {"free", f_free},             {nullptr, nullptr},
};

// Opening the second module variant runs this again: luaL_newmetatable then pushes the existing
// metatable and its fields are set anew. It must run before an object gets the metatable, since
// Lua marks an object for finalization only if __gc is present at that moment.
void meta(lua_State *L, const char *name, const luaL_Reg *methods, lua_CFunction gc, lua_CFunction tostring) {
  luaL_newmetatable(L, name);
  lua_newtable(L);
  luaL_setfuncs(L, methods, 0);
  lua_setfield(L, -2, "__index");
  if (gc != nullptr) {
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
  }
  lua_pushcfunction(L, tostring);
  lua_setfield(L, -2, "__tostring");
  lua_pop(L, 1);
}

}  // namespace

lc_mime *mime_check(lua_State *L, int idx) {
  lc_mime *m = mime_raw(L, idx);
  if (m->h == nullptr) luaL_error(L, "mime is freed");
  return m;
}

lc_form *form_check(lua_State *L, int idx) { return static_cast<lc_form *>(luaL_checkudata(L, idx, kFormMeta)); }

int mime_new(lua_State *L, int eidx) {
  lc_easy *e = easy_check(L, eidx);
  auto *m = static_cast<lc_mime *>(lua_newuserdatauv(L, sizeof(lc_mime), 1));
  // Null before the metatable is set, so a collection after an error below finds nothing to free.
  m->h = nullptr;
  m->mode = e->mode;
  luaL_setmetatable(L, kMimeMeta);
  // The mime keeps its easy handle alive. eidx must be a positive index, because the new userdata
  // already sits on top of the stack.
  lua_pushvalue(L, eidx);
  lua_setiuservalue(L, -2, 1);
  // Created last, after the steps that can raise, so the structure has an owner from the start.
  m->h = curl_mime_init(e->h);
  if (m->h == nullptr) return error_report(L, e->mode, LC_EASY, CURLE_OUT_OF_MEMORY);
  return 1;
}

int form_new(lua_State *L) {
  auto *f = static_cast<lc_form *>(lua_newuserdatauv(L, sizeof(lc_form), 1));
  // All zero is a valid empty form: no parts, no lists, no users. It is done before the metatable
  // is set so that f_gc can run on it at any time.
  memset(f, 0, sizeof *f);
  luaL_setmetatable(L, kFormMeta);
  // The table form_keep appends its strings to.
  lua_newtable(L);
  lua_setiuservalue(L, -2, 1);
  return 1;
}

void mime_open(lua_State *L) {
  // The mime's own collection frees it: its parts hold it alive.
  meta(L, kMimeMeta, kMimeMethods, m_free, m_tostring);
  // Parts get no __gc because the mime structure owns and frees them.
  meta(L, kPartMeta, kPartMethods, nullptr, p_tostring);
  meta(L, kFormMeta, kFormMethods, f_gc, f_tostring);
}

}  // namespace lcurl
