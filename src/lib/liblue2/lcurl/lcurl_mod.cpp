// The module tables of "lcurl" and "lcurl.safe": constructors, the version
// texts, the library's constants by name, and its global set-up and clean-up.
#include <cctype>
#include <cstring>

#include "liblue2/lcurl/lcurl.h"
#include "liblue2/lcurl/lcurl_names.h"

namespace lcurl {
namespace {

// Shared by both module variants and by every Lua state in the process; set by the first
// successful open and cleared by lcurl_cleanup.
bool g_global_init;  // curl_global_init done in this run

// Reads the mode that open_module bound to the constructor as its first upvalue. This is how one C
// function serves both the raising and the returning module.
int mode_of(lua_State *L) { return static_cast<int>(lua_tointeger(L, lua_upvalueindex(1))); }

int l_easy(lua_State *L) { return easy_new(L, mode_of(L)); }
int l_multi(lua_State *L) { return multi_new(L, mode_of(L)); }
int l_share(lua_State *L) { return share_new(L, mode_of(L)); }
int l_form(lua_State *L) { return form_new(L); }

int l_version(lua_State *L) {
  lua_pushstring(L, curl_version());
  return 1;
}

// Writes to the table on top of the stack. A null value adds no field, so a component the library
// was built without reads as nil in the script.
void set_str(lua_State *L, const char *key, const char *value) {
  if (value == nullptr) return;
  lua_pushstring(L, value);
  lua_setfield(L, -2, key);
}

void set_int(lua_State *L, const char *key, lua_Integer value) {
  lua_pushinteger(L, value);
  lua_setfield(L, -2, key);
}

// version_info([field]): the library's build facts as a table, or one field.
int l_version_info(lua_State *L) {
  const char *field = luaL_optstring(L, 1, nullptr);
  // CURLVERSION_NOW is the struct version of the headers compiled against. The library loaded at
  // run time may be older, and its age field tells which members it filled in.
  const curl_version_info_data *d = curl_version_info(CURLVERSION_NOW);
  lua_newtable(L);
  set_int(L, "age", d->age);
  set_str(L, "version", d->version);
  set_int(L, "version_num", d->version_num);
  set_str(L, "host", d->host);
  set_str(L, "ssl_version", d->ssl_version);
  set_int(L, "ssl_version_num", d->ssl_version_num);
  set_str(L, "libz_version", d->libz_version);
  lua_newtable(L);
  // The null-terminated array becomes a set, so a script can test info.protocols.http directly.
  for (const char *const *p = d->protocols; p != nullptr && *p != nullptr; p++) {
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, *p);
  }
  lua_setfield(L, -2, "protocols");
  lua_newtable(L);
  // feature_names exists from this age on; an older library's struct ends before it and reading it
  // would run past the end. The features table is then left empty.
  if (d->age >= CURLVERSION_ELEVENTH && d->feature_names != nullptr)
    for (const char *const *p = d->feature_names; *p != nullptr; p++) {
      lua_pushboolean(L, 1);
      lua_setfield(L, -2, *p);
    }
  lua_setfield(L, -2, "features");
  set_str(L, "ares", d->ares);
  set_int(L, "ares_num", d->ares_num);
  set_str(L, "libidn", d->libidn);
  set_int(L, "iconv_ver_num", d->iconv_ver_num);
  set_str(L, "libssh_version", d->libssh_version);
  set_int(L, "brotli_ver_num", d->brotli_ver_num);
  set_str(L, "brotli_version", d->brotli_version);
  set_int(L, "nghttp2_ver_num", d->nghttp2_ver_num);
  set_str(L, "nghttp2_version", d->nghttp2_version);
  set_str(L, "quic_version", d->quic_version);
  set_str(L, "cainfo", d->cainfo);
  set_str(L, "capath", d->capath);
  set_int(L, "zstd_ver_num", d->zstd_ver_num);
  set_str(L, "zstd_version", d->zstd_version);
  set_str(L, "hyper_version", d->hyper_version);
  set_str(L, "gsasl_version", d->gsasl_version);
  // The whole table is built even for one field. The value lands above it and is the single
  // result; an unknown name gives nil.
  if (field != nullptr) lua_getfield(L, -1, field);
  return 1;
}

// Joins prefix and upper-cased name, cutting to fit and ending with a zero; size must be at least
// 1. With size 8, "OPT_" and "verbose" give "OPT_VER": seven characters and the terminator.
void upper_copy(char *out, size_t size, const char *prefix, const char *name) {
  size_t n = strlen(prefix);
  if (n >= size) n = size - 1;
  memcpy(out, prefix, n);
  // toupper is undefined for negative values, hence the cast through unsigned char.
  for (; *name && n + 1 < size; name++) out[n++] = static_cast<char>(toupper(static_cast<unsigned char>(*name)));
  out[n] = 0;
}

// N is deduced from the array, so the tables need no end marker.
template <size_t N>
void set_codes(lua_State *L, const char *prefix, const lc_name_t (&table)[N]) {
  char key[96];
  for (const lc_name_t &c : table) {
    upper_copy(key, sizeof key, prefix, c.name);
    set_int(L, key, c.code);
  }
}

// OPT_<name> for every option of the library, INFO_<name>, the result codes
// (E_, M_, SHE_, FORM_) and the value constants.
void set_constants(lua_State *L) {
  char key[96];
  // Asks the loaded library for its options, so the constants match what it offers at run time
  // rather than a list fixed here.
  for (const curl_easyoption *o = curl_easy_option_next(nullptr); o != nullptr; o = curl_easy_option_next(o)) {
    upper_copy(key, sizeof key, "OPT_", o->name);
    set_int(L, key, o->id);
  }
  set_codes(L, "INFO_", kInfoNames);
  set_codes(L, "E_", kEasyCodes);
  set_codes(L, "M_", kMultiCodes);
  set_codes(L, "SHE_", kShareCodes);
  set_codes(L, "FORM_", kFormCodes);
  for (const lc_const_t &c : kConstants) set_int(L, c.name, c.value);
}

int open_module(lua_State *L, int mode) {
  if (!g_global_init) {
    // The flag is set only after success, so a failed open can be tried again by a later require.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return luaL_error(L, "cannot set up the transfer library");
    g_global_init = true;
  }
  easy_open(L);
  multi_open(L);
  mime_open(L);
  lua_newtable(L);
  int t = lua_gettop(L);
  const luaL_Reg ctors[] = {{"easy", l_easy}, {"multi", l_multi}, {"share", l_share}, {nullptr, nullptr}};
  for (const luaL_Reg *r = ctors; r->name != nullptr; r++) {
    // The mode becomes the closure's upvalue for mode_of. The form constructor below is left out
    // because forms carry no mode.
    lua_pushinteger(L, mode);
    lua_pushcclosure(L, r->func, 1);
    lua_setfield(L, t, r->name);
  }
  lua_pushcfunction(L, l_form);
  lua_setfield(L, t, "form");
  lua_pushcfunction(L, l_version);
  lua_setfield(L, t, "version");
  lua_pushcfunction(L, l_version_info);
  lua_setfield(L, t, "version_info");
  error_open(L, t);
  // set_constants writes to the table on top of the stack, so the module table must be there at
  // this point; it is also what gets returned.
  set_constants(L);
  return 1;
}

}  // namespace
}  // namespace lcurl

extern "C" int luaopen_lcurl(lua_State *L) { return lcurl::open_module(L, lcurl::LC_RAISE); }

// require turns the dot of "lcurl.safe" into an underscore to find this symbol.
extern "C" int luaopen_lcurl_safe(lua_State *L) { return lcurl::open_module(L, lcurl::LC_RETURN); }

// Must run after the last handle is gone, because handles may not be used once curl_global_cleanup
// has run. Clearing the flag lets a later open set the library up again.
void lcurl_cleanup() {
  if (!lcurl::g_global_init) return;
  lcurl::g_global_init = false;
  curl_global_cleanup();
}
