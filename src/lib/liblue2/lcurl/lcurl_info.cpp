// Transfer information of an easy handle by the library's names: getinfo and
// the getinfo_<name> methods, each value in the type the library gives it.
#include "liblue2/lcurl/lcurl_names.h"

namespace lcurl {
namespace {

// Copies the texts into a new table and leaves the list to the caller, who knows whether it must
// be freed. A null list gives an empty table.
int push_list(lua_State *L, curl_slist *list) {
  lua_newtable(L);
  int i = 0;
  for (curl_slist *p = list; p != nullptr; p = p->next) {
    lua_pushstring(L, p->data);
    lua_rawseti(L, -2, ++i);
  }
  return 1;
}

}  // namespace

int info_id_by_name(const char *name) {
  for (const lc_name_t &n : kInfoNames)
    if (names_equal(n.name, name)) return n.code;
  // No valid id is negative, so callers test for less than 0.
  return -1;
}

int info_push(lua_State *L, lc_easy *e, int eidx, int id) {
  CURLINFO info = static_cast<CURLINFO>(id);
  CURLcode rc = CURLE_OK;
  // The library's private pointer is the binding's own record, so the value is read from the
  // handle's table instead.
  if (info == CURLINFO_PRIVATE) {  // the script's own value, kept by the binding
    uv_push(L, eidx);
    lua_rawgeti(L, -1, CURLOPT_PRIVATE);
    return 1;
  }
  // The id carries its value type in the masked bits: 0x100001, the effective URL, gives 0x100000,
  // a string. The variable passed to getinfo must have that type.
  switch (id & CURLINFO_TYPEMASK) {
    case CURLINFO_STRING: {
      char *s = nullptr;
      rc = curl_easy_getinfo(e->h, info, &s);
      if (rc == CURLE_OK) {
        // A null text means that the library has no value, which is nil for the script and not an
        // error.
        if (s) lua_pushstring(L, s);
        else lua_pushnil(L);
      }
      break;
    }
    case CURLINFO_LONG: {
      long v = 0;
      rc = curl_easy_getinfo(e->h, info, &v);
      if (rc == CURLE_OK) lua_pushinteger(L, v);
      break;
    }
    case CURLINFO_DOUBLE: {
      double v = 0;
      rc = curl_easy_getinfo(e->h, info, &v);
      if (rc == CURLE_OK) lua_pushnumber(L, v);
      break;
    }
    case CURLINFO_OFF_T: {
      curl_off_t v = 0;
      rc = curl_easy_getinfo(e->h, info, &v);
      if (rc == CURLE_OK) lua_pushinteger(L, static_cast<lua_Integer>(v));
      break;
    }
    case CURLINFO_SOCKET: {
      curl_socket_t v = CURL_SOCKET_BAD;
      rc = curl_easy_getinfo(e->h, info, &v);
      if (rc == CURLE_OK) lua_pushinteger(L, v);
      break;
    }
    case CURLINFO_SLIST: {
      // Certificate data shares the list type bits but comes as a struct with an array of lists.
      // The library keeps ownership, so nothing is freed here.
      if (info == CURLINFO_CERTINFO) {
        curl_certinfo *ci = nullptr;
        rc = curl_easy_getinfo(e->h, info, &ci);
        if (rc != CURLE_OK) break;
        lua_newtable(L);  // one list of "name:value" texts per certificate
        for (int i = 0; ci != nullptr && i < ci->num_of_certs; i++) {
          push_list(L, ci->certinfo[i]);
          lua_rawseti(L, -2, i + 1);
        }
        break;
      }
      // Plain pointers share these type bits too, so only the two ids known to give a real list go
      // on; reading another as a list would misread memory.
      if (info != CURLINFO_SSL_ENGINES && info != CURLINFO_COOKIELIST) {
        const char *name = "?";
        for (const lc_name_t &n : kInfoNames)
          if (n.code == id) name = n.name;
        return luaL_error(L, "information %s is not supported", name);
      }
      curl_slist *list = nullptr;
      rc = curl_easy_getinfo(e->h, info, &list);
      if (rc != CURLE_OK) break;
      push_list(L, list);
      // These two lists are handed over to the caller, unlike the certificate data above.
      curl_slist_free_all(list);
      break;
    }
    default:
      return luaL_argerror(L, 2, "unknown information");
  }
  // On failure no value was pushed, so the error is reported in the handle's own mode.
  if (rc != CURLE_OK) return error_report(L, e->mode, LC_EASY, rc);
  return 1;
}

}  // namespace lcurl
