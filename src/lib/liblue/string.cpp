// The str table with its row order, and its text services: awk and sed on a
// string, CSV rows, tests on texts (prefix, search, regex, glob), deleting, trimming, sorting.
#include <cstring>

#include "applets/editors/editors.h"
#include "liblue/lua_tables.h"
#include "liblue/lualib/lua_guard.h"
#include "libpal/regex/regex_ex.h"
#include "libpal/regex/str_glob.h"
#include "libpal/string/str_buf.h"
#include "libpal/string/str_tools.h"
#include "libpal/string/str_vector.h"

namespace {

// A configuration text decoder is never installed in this program.
int str_conf_dec(lua_State *L) {
  luaL_checkstring(L, 1);
  lua_pushliteral(L, "");
  return 1;
}

int str_remove_utf8bom(lua_State *L) {
  size_t n;
  const char *s = luaL_checklstring(L, 1, &n);
  if (n > 2 && memcmp(s, "\xEF\xBB\xBF", 3) == 0)
    lua_pushlstring(L, s + 3, n - 3);
  else
    lua_settop(L, 1);
  return 1;
}

// Receives an editor's standard output (always a NUL-terminated text).
int to_builder(const char *text, int, void *ctx) { return str_buf_append(static_cast<str_buf_t *>(ctx), text); }

// Pushes an editor's output, or nil when the run failed; frees the builder.
int push_edit_result(lua_State *L, str_buf_t *b, bool failed) {
  if (failed) {
    str_buf_free(b);
    lua_pushnil(L);
    return 1;
  }
  lua_pushlstring(L, b->text, b->length);
  str_buf_free(b);
  return 1;
}

// sed over the text: a script error (in the error record) or a fatal error
// such as a bad regular expression (status 255, or -1 before the run) is nil.
int str_sed(lua_State *L) {
  const char *text = luaL_checkstring(L, 1);
  const char *script = luaL_checkstring(L, 2);
  str_buf_t *b = str_buf_new();
  if (b == nullptr) return luaL_error(L, "not enough memory");
  bb_sed_req_t req;
  memset(&req, 0, sizeof req);
  req.input = text;
  req.script = script;
  req.output_cb = to_builder;
  req.out_ctx = b;
  int r = sed_api_run(&req);
  return push_edit_result(L, b, r != 0 || req.error.code != 0);
}

// awk over the text; the interpreter copies the program once for its parse.
// An error in the record, a failed start (-1) or a fatal error (255) is nil.
int str_awk(lua_State *L) {
  const char *text = luaL_checkstring(L, 1);
  const char *program = luaL_checkstring(L, 2);
  str_buf_t *b = str_buf_new();
  if (b == nullptr) return luaL_error(L, "not enough memory");
  bb_str_req_t req;
  memset(&req, 0, sizeof req);
  req.input = text;
  req.program = const_cast<char *>(program);  // read only
  req.out_proc = to_builder;
  req.out_ctx = b;
  int r = awk_api_run(&req);
  return push_edit_result(L, b, r == -1 || r == 255 || req.error.code != 0);
}

// Rows of fields: lines split at any linesep character, fields at any sep
// character, empty ones dropped; with a limit n the fields are trimmed.
int str_csv2table(lua_State *L) {
  const char *text = luaL_checkstring(L, 1);
  const char *sep = luaL_optstring(L, 2, "\t");
  int n = (int)luaL_optinteger(L, 3, 0);
  const char *linesep = luaL_optstring(L, 4, "\n");
  lua_newtable(L);
  str_vector_t lines, fields;
  str_vector_init(&lines, STR_VEC_NO_EMPTY);
  str_vector_init(&fields, STR_VEC_NO_EMPTY);
  if (str_split(text, linesep, &lines) == 0) {
    for (uint32_t i = 0; i < lines.count; i++) {
      lua_newtable(L);
      if (str_split_inplace_n(lines.data[i], sep, n, &fields) == 0) {
        for (uint32_t j = 0; j < fields.count; j++) {
          if (n != 0) str_trim(fields.data[j]);
          lua_pushstring(L, fields.data[j]);
          lua_rawseti(L, -2, (lua_Integer)j + 1);
        }
      }
      lua_rawseti(L, -2, (lua_Integer)i + 1);
    }
  }
  str_vector_exit(&fields);
  str_vector_exit(&lines);
  return 1;
}

int str_bwith(lua_State *L) {
  size_t n, pn;
  const char *s = luaL_checklstring(L, 1, &n);
  const char *prefix = luaL_checklstring(L, 2, &pn);
  lua_pushboolean(L, pn <= n && memcmp(s, prefix, pn) == 0);
  return 1;
}

int str_ewith(lua_State *L) {
  const char *s = luaL_checkstring(L, 1);
  const char *suffix = luaL_checkstring(L, 2);
  size_t n = strlen(s), sn = strlen(suffix);
  lua_pushboolean(L, sn <= n && memcmp(s + n - sn, suffix, sn) == 0);
  return 1;
}

int str_find(lua_State *L) {
  const char *s = luaL_checkstring(L, 1);
  const char *sub = luaL_checkstring(L, 2);
  lua_pushboolean(L, strstr(s, sub) != nullptr);
  return 1;
}

int str_match(lua_State *L) {
  const char *s = luaL_checkstring(L, 1);
  const char *re = luaL_checkstring(L, 2);
  lua_pushboolean(L, regmatch(s, re));
  return 1;
}

int str_glob(lua_State *L) {
  const char *s = luaL_checkstring(L, 1);
  const char *patterns = luaL_checkstring(L, 2);
  lua_pushboolean(L, pl_glob_match_list(s, patterns));
  return 1;
}

// Runs an in-place edit of text s on a copy in a Lua buffer, so nothing
// is left to free when Lua raises.
template <char *(*Edit)(char *, const char *)>
int edit_copy(lua_State *L, const char *s, const char *arg) {
  size_t n = strlen(s);
  luaL_Buffer b;
  char *p = luaL_buffinitsize(L, &b, n + 1);
  memcpy(p, s, n + 1);
  Edit(p, arg);
  luaL_pushresultsize(&b, strlen(p));
  return 1;
}

char *trim_edit(char *text, const char *) { return str_trim(text); }

int str_delchars_l(lua_State *L) {
  const char *s = luaL_checkstring(L, 1);
  const char *chars = luaL_checkstring(L, 2);
  return edit_copy<str_delchars>(L, s, chars);
}

int str_trim_l(lua_State *L) {
  const char *s = luaL_checkstring(L, 1);
  return edit_copy<trim_edit>(L, s, nullptr);
}

// A counting sort of the bytes taken as signed: 0x80..0xFF, then 0x00..0x7F.
int str_sort(lua_State *L) {
  size_t n;
  const char *s = luaL_checklstring(L, 1, &n);
  size_t count[256] = {};
  for (size_t i = 0; i < n; i++) count[(unsigned char)s[i]]++;
  luaL_Buffer b;
  char *p = luaL_buffinitsize(L, &b, n);
  for (int v = -128; v < 128; v++) {
    unsigned char byte = (unsigned char)v;
    memset(p, byte, count[byte]);
    p += count[byte];
  }
  luaL_pushresultsize(&b, n);
  return 1;
}

}  // namespace

const luaL_Reg lue_str_regs[] = {
    {"conf_dec", str_conf_dec},
    {"remove_utf8bom", str_remove_utf8bom},
    {"sed", lua_guarded<str_sed>},
    {"awk", lua_guarded<str_awk>},
    {"csv2table", lua_guarded<str_csv2table>},
    {"md5", lue_str_md5},
    {"sm3", lue_str_sm3},
    {"cipher_encode", lua_guarded<lue_str_cipher_encode>},
    {"cipher_decode", lua_guarded<lue_str_cipher_decode>},
    {"base64_encode", lue_str_base64_encode},
    {"base64_decode", lue_str_base64_decode},
    {"url_args_encode", lue_str_url_args_encode},
    {"hex_encode", lue_str_hex_encode},
    {"hex_decode", lue_str_hex_decode},
    {"bwith", str_bwith},
    {"ewith", str_ewith},
    {"find", str_find},
    {"match", str_match},
    {"glob", str_glob},
    {"delchars", str_delchars_l},
    {"trim", str_trim_l},
    {"sort", str_sort},
    {nullptr, nullptr},
};
