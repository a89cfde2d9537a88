// Error objects of the binding: category, number, name and message of a
// failure, and how a handle reports one (raise, or return nil and the error).
#include <cstring>

#include "liblue2/lcurl/lcurl_names.h"

namespace lcurl {
namespace {

// Just the two numbers; name and text are looked up when asked for, so the object owns nothing
// that needs releasing.
struct lc_error {
  int cat;
  int no;
};

// Indexed by category number, so the order must match the LC_ constants and the key list in
// error_open.
constexpr const char *kCatNames[] = {"CURL-EASY", "CURL-MULTI", "CURL-SHARE", "CURL-FORM"};

// Gives a fixed text for a code that is not in the table, so callers need no null check.
template <size_t N>
const char *find_name(const lc_name_t (&table)[N], int no) {
  for (const lc_name_t &n : table)
    if (n.code == no) return n.name;
  return "UNKNOWN";
}

// The first three categories use the library's own texts; any other is treated as a form error.
const char *message(int cat, int no) {
  switch (cat) {
    case LC_EASY: return curl_easy_strerror(static_cast<CURLcode>(no));
    case LC_MULTI: return curl_multi_strerror(static_cast<CURLMcode>(no));
    case LC_SHARE: return curl_share_strerror(static_cast<CURLSHcode>(no));
    default: break;
  }
  switch (no) {  // the form builder has no message texts of its own
    case CURL_FORMADD_MEMORY: return "Out of memory";
    case CURL_FORMADD_OPTION_TWICE: return "An option was given twice";
    case CURL_FORMADD_NULL: return "A null pointer was given";
    case CURL_FORMADD_UNKNOWN_OPTION: return "Unknown form option";
    case CURL_FORMADD_INCOMPLETE: return "Some form information is missing";
    case CURL_FORMADD_ILLEGAL_ARRAY: return "Illegal form array";
    case CURL_FORMADD_DISABLED: return "Form posts are not built in";
    default: return "Unknown error";
  }
}

// Raises when argument 1 is not an error object, so the methods can use the result directly.
lc_error *check(lua_State *L) { return static_cast<lc_error *>(luaL_checkudata(L, 1, kErrorMeta)); }

int l_cat(lua_State *L) {
  lua_pushstring(L, kCatNames[check(L)->cat]);
  return 1;
}
int l_no(lua_State *L) {
  lua_pushinteger(L, check(L)->no);
  return 1;
}
int l_name(lua_State *L) {
  lc_error *e = check(L);
  lua_pushstring(L, code_name(e->cat, e->no));
  return 1;
}
int l_msg(lua_State *L) {
  lc_error *e = check(L);
  lua_pushstring(L, message(e->cat, e->no));
  return 1;
}
int l_tostring(lua_State *L) {
  lc_error *e = check(L);
  lua_pushfstring(L, "[%s][%s] %s (%d)", kCatNames[e->cat], code_name(e->cat, e->no), message(e->cat, e->no), e->no);
  return 1;
}
int l_eq(lua_State *L) {
  // A value of another type gives null here instead of raising, and the comparison is then false.
  // Two separate objects are equal when category and number agree.
  lc_error *a = static_cast<lc_error *>(luaL_testudata(L, 1, kErrorMeta));
  lc_error *b = static_cast<lc_error *>(luaL_testudata(L, 2, kErrorMeta));
  lua_pushboolean(L, a && b && a->cat == b->cat && a->no == b->no);
  return 1;
}

// lcurl.error(category, number): an error object, for comparisons.
int l_new(lua_State *L) {
  const char *cat = luaL_checkstring(L, 1);
  int n = -1;
  for (int i = 0; i < 4; i++)
    if (strcmp(cat, kCatNames[i]) == 0) n = i;
  if (n < 0) return luaL_argerror(L, 1, "unknown error category");
  // The number is not checked against the tables; one that is not listed gets the name "UNKNOWN".
  error_push(L, n, static_cast<int>(luaL_checkinteger(L, 2)));
  return 1;
}

const luaL_Reg kMethods[] = {
    {"cat", l_cat}, {"category", l_cat}, {"no", l_no}, {"name", l_name}, {"msg", l_msg}, {nullptr, nullptr},
};

}  // namespace

const char *code_name(int cat, int no) {
  switch (cat) {
    case LC_EASY: return find_name(kEasyCodes, no);
    case LC_MULTI: return find_name(kMultiCodes, no);
    case LC_SHARE: return find_name(kShareCodes, no);
    default: return find_name(kFormCodes, no);
  }
}

void error_push(lua_State *L, int cat, int no) {
  lc_error *e = static_cast<lc_error *>(lua_newuserdatauv(L, sizeof(lc_error), 0));
  e->cat = cat;
  e->no = no;
  luaL_setmetatable(L, kErrorMeta);
}

// The result is the count of Lua return values, so callers can write "return error_report(...)".
// In raise mode lua_error leaves the function and no count is returned.
int error_report(lua_State *L, int mode, int cat, int no) {
  if (mode == LC_RAISE) {
    error_push(L, cat, no);
    return lua_error(L);
  }
  lua_pushnil(L);
  error_push(L, cat, no);
  return 2;
}

void error_open(lua_State *L, int table) {
  // Pushes the metatable whether or not it is new, so the pop below fits both cases; it is filled
  // just the first time.
  if (luaL_newmetatable(L, kErrorMeta)) {
    luaL_newlib(L, kMethods);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, l_tostring);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, l_eq);
    lua_setfield(L, -2, "__eq");
  }
  lua_pop(L, 1);
  lua_pushcfunction(L, l_new);
  // table has to be an absolute index, because the value to store is already on the stack.
  lua_setfield(L, table, "error");
  const char *const keys[] = {"ERROR_EASY", "ERROR_MULTI", "ERROR_SHARE", "ERROR_FORM"};
  for (int i = 0; i < 4; i++) {
    lua_pushstring(L, kCatNames[i]);
    lua_setfield(L, table, keys[i]);
  }
}

}  // namespace lcurl
