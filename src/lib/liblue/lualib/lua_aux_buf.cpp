// The auxiliary library's string buffers: text grows in the caller's
// luaL_Buffer and then in a box userdata on the stack; substitution helpers.
#include <cstdint>
#include <cstring>

#include "liblue/lualib/lua_api.h"

namespace {

// Heap memory of a buffer that outgrew its initial area; freed when the
// result is pushed, or by the collector after an error.
struct box_t {
  void *mem;
  size_t size;
};

const char kBoxMeta[] = "_QXBUFBOX";

void *box_realloc(lua_State *L, box_t *box, size_t size) {
  void *ud;
  lua_Alloc alloc = lua_getallocf(L, &ud);
  void *p = alloc(ud, box->mem, box->size, size);
  if (p == nullptr && size > 0) {
    lua_pushliteral(L, "not enough memory");
    lua_error(L);
  }
  box->mem = p;
  box->size = size;
  return p;
}

int box_gc(lua_State *L) {
  auto *box = static_cast<box_t *>(lua_touserdata(L, 1));
  if (box != nullptr && box->mem != nullptr) box_realloc(L, box, 0);
  return 0;
}

// Pushes a new empty box.
box_t *new_box(lua_State *L) {
  auto *box = static_cast<box_t *>(lua_newuserdatauv(L, sizeof(box_t), 0));
  box->mem = nullptr;
  box->size = 0;
  if (luaL_newmetatable(L, kBoxMeta)) {
    lua_pushcfunction(L, box_gc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, box_gc);
    lua_setfield(L, -2, "__close");
  }
  lua_setmetatable(L, -2);
  return box;
}

bool on_box(const luaL_Buffer *B) { return B->b != B->init.b; }

// Makes room for sz more bytes; the buffer's slot is at boxidx.
char *prep(luaL_Buffer *B, size_t sz, int boxidx) {
  if (B->size - B->n >= sz) return B->b + B->n;
  lua_State *L = B->L;
  size_t newsize = (B->size / 2) * 3;
  if (SIZE_MAX - sz < B->n) luaL_error(L, "buffer too large");
  if (newsize < B->n + sz) newsize = B->n + sz;
  char *nb;
  if (on_box(B)) {
    nb = static_cast<char *>(box_realloc(L, static_cast<box_t *>(lua_touserdata(L, boxidx)), newsize));
  } else {
    int idx = lua_absindex(L, boxidx);
    box_t *box = new_box(L);
    nb = static_cast<char *>(box_realloc(L, box, newsize));
    memcpy(nb, B->b, B->n);
    lua_replace(L, idx);  // the box takes the placeholder's slot
  }
  B->b = nb;
  B->size = newsize;
  return nb + B->n;
}

}  // namespace

extern "C" {

void luaL_buffinit(lua_State *L, luaL_Buffer *B) {
  B->L = L;
  B->b = B->init.b;
  B->n = 0;
  B->size = LUAL_BUFFERSIZE;
  lua_pushlightuserdata(L, static_cast<void *>(B));  // the slot a box may take later
}

char *luaL_prepbuffsize(luaL_Buffer *B, size_t sz) { return prep(B, sz, -1); }

void luaL_addlstring(luaL_Buffer *B, const char *s, size_t l) {
  if (l > 0) {
    memcpy(prep(B, l, -1), s, l);
    luaL_addsize(B, l);
  }
}

void luaL_addstring(luaL_Buffer *B, const char *s) { luaL_addlstring(B, s, strlen(s)); }

void luaL_pushresult(luaL_Buffer *B) {
  lua_State *L = B->L;
  lua_pushlstring(L, B->b, B->n);
  if (on_box(B)) {
    box_realloc(L, static_cast<box_t *>(lua_touserdata(L, -2)), 0);
    B->b = B->init.b;
    B->size = LUAL_BUFFERSIZE;
  }
  lua_remove(L, -2);
}

void luaL_pushresultsize(luaL_Buffer *B, size_t sz) {
  luaL_addsize(B, sz);
  luaL_pushresult(B);
}

void luaL_addvalue(luaL_Buffer *B) {
  lua_State *L = B->L;
  size_t len;
  const char *s = lua_tolstring(L, -1, &len);
  char *b = prep(B, len, -2);  // the value sits above the buffer's slot
  memcpy(b, s, len);
  luaL_addsize(B, len);
  lua_pop(L, 1);
}

char *luaL_buffinitsize(lua_State *L, luaL_Buffer *B, size_t sz) {
  luaL_buffinit(L, B);
  return prep(B, sz, -1);
}

void luaL_addgsub(luaL_Buffer *b, const char *s, const char *p, const char *r) {
  size_t l = strlen(p);
  const char *wild;
  while (l > 0 && (wild = strstr(s, p)) != nullptr) {
    luaL_addlstring(b, s, (size_t)(wild - s));
    luaL_addstring(b, r);
    s = wild + l;
  }
  luaL_addstring(b, s);
}

const char *luaL_gsub(lua_State *L, const char *s, const char *p, const char *r) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addgsub(&b, s, p, r);
  luaL_pushresult(&b);
  return lua_tostring(L, -1);
}

}  // extern "C"
