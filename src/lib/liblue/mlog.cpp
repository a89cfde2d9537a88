// The mlog table: records written into the program's logger from scripts,
// with the script's file, line and function read from a traceback text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "liblog/log2.h"
#include "liblue/lua_tables.h"
#include "liblue/lualib/lua_guard.h"
#include "libpal/string/str_tools.h"

namespace {

// Where a record came from; parse_traceback fills all three fields, so the loggers can pass them
// on even when the traceback says nothing.
struct trace_src_t {
  char file[1024];
  int line;
  char func[256];
};

// Overlong text is cut to size - 1 bytes to leave room for the terminator: 300 bytes into func
// keep 255. The size must not be 0, or size - 1 would wrap.
void copy_field(char *dst, size_t size, const char *begin, const char *end) {
  size_t n = (size_t)(end - begin);
  if (n >= size) n = size - 1;
  memcpy(dst, begin, n);
  dst[n] = 0;
}

// The fourth line of a traceback ("\tfile:line: in function 'name'") gives
// the source; a shorter traceback or a missing part keeps the defaults.
void parse_traceback(const char *tb, const char *def_func, trace_src_t *src) {
  src->file[0] = 0;
  src->line = 0;
  copy_field(src->func, sizeof src->func, def_func, def_func + strlen(def_func));
  const char *p = tb;
  // Steps past three newlines; p turns null as soon as one is missing, which leaves the defaults
  // in place.
  for (int i = 0; i < 3 && p != nullptr; i++) {
    p = strchr(p, '\n');
    if (p != nullptr) p++;
  }
  if (p == nullptr) return;
  const char *end = strchr(p, '\n');
  std::string piece(p, end ? (size_t)(end - p) : strlen(p));
  str_trim(piece.data());
  // The trim edits the raw characters and leaves the string's own length stale, so it is set again
  // before rfind and size are used.
  piece.resize(strlen(piece.c_str()));
  // For "main.lua:12: in function 'run'" the last colon leaves "main.lua:12" in piece and " in
  // function 'run'" in rest.
  size_t colon = piece.rfind(':');
  if (colon == std::string::npos) return;
  std::string rest = piece.substr(colon + 1);
  piece.resize(colon);
  size_t quote = rest.find('\'');
  // At least one character must follow the opening quote, since the copy drops the last one as the
  // closing quote.
  if (quote != std::string::npos && rest.size() - quote >= 2) {
    const char *f = rest.c_str() + quote + 1;
    copy_field(src->func, sizeof src->func, f, rest.c_str() + rest.size() - 1);
  }
  // Searching from the right keeps earlier colons in the file name: "C:/a.lua:7" gives "C:/a.lua"
  // and 7.
  colon = piece.rfind(':');
  if (colon == std::string::npos) return;
  src->line = atoi(piece.c_str() + colon + 1);
  copy_field(src->file, sizeof src->file, piece.c_str(), piece.c_str() + colon);
}

bool is_word(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// The message with secrets masked: the password of every URL left out and
// every key= value shown as "_".
std::string mask_secrets(const char *text) {
  std::string s(text);
  for (size_t at = s.find("://"); at != std::string::npos; at = s.find("://", at + 3)) {
    size_t auth = at + 3;
    size_t auth_end = s.find_first_of("/?# \t\r\n", auth);
    if (auth_end == std::string::npos) auth_end = s.size();
    // The last @ before the end of the authority counts, so a password that itself contains @ is
    // removed whole.
    size_t atsign = s.rfind('@', auth_end);
    if (atsign == std::string::npos || atsign < auth) continue;
    size_t colon = s.find(':', auth);
    if (colon < atsign) s.erase(colon, atsign - colon);
  }
  for (size_t at = s.find("key="); at != std::string::npos; at = s.find("key=", at + 4)) {
    // A key= that ends a longer word, as in monkey=1, is left alone.
    if (at > 0 && is_word(s[at - 1])) continue;
    size_t v = at + 4;
    size_t v_end = s.find_first_of("&# \t\r\n;,'\"", v);
    if (v_end == std::string::npos) v_end = s.size();
    if (v_end > v) s.replace(v, v_end - v, "_");
  }
  return s;
}

int level_of(lua_State *L, int idx) {
  int isnum = 0;
  lua_Number v = lua_tonumberx(L, idx, &isnum);
  // A non-number gives 0 instead of an error. The step through lua_Integer keeps the low 32 bits
  // of flags above the int range, such as 0x80000000.
  return isnum ? (int)(lua_Integer)v : 0;
}

// Logging runs without Lua calls, so its C++ objects never meet a Lua error.
void trace_imp(int flags, const char *tag, const char *tb, const char *msg) {
  trace_src_t src;
  parse_traceback(tb, "__lua__", &src);
  std::string text = mask_secrets(msg);
  log2_puts(nullptr, flags, tag, src.file, src.line, src.func, text.c_str());
}

void hexdump_imp(int flags, const char *tag, const char *tb, const char *data, size_t n, const char *msg) {
  trace_src_t src;
  parse_traceback(tb, "_", &src);
  std::string text = mask_secrets(msg);
  log2_hexdump(nullptr, flags, tag, src.file, src.line, src.func, data, (int)n, text.c_str());
}

int mlog_trace(lua_State *L) {
  int flags = level_of(L, 1);
  const char *tag = luaL_checkstring(L, 2);
  const char *tb = luaL_checkstring(L, 3);
  const char *msg = luaL_checkstring(L, 4);
  trace_imp(flags, tag, tb, msg);
  return 0;
}

int mlog_hexdump(lua_State *L) {
  int flags = level_of(L, 1);
  const char *tag = luaL_checkstring(L, 2);
  const char *tb = luaL_checkstring(L, 3);
  size_t n;
  const char *data = luaL_checklstring(L, 4, &n);
  const char *msg = luaL_checkstring(L, 5);
  // The length is later cast to int, so it is capped at the largest int to keep it from turning
  // negative.
  if (n > 0x7fffffff) n = 0x7fffffff;
  hexdump_imp(flags, tag, tb, data, n, msg);
  return 0;
}

int mlog_init_conf(lua_State *L) {
  log2_init_str(luaL_checkstring(L, 1), nullptr);
  return 0;
}

int mlog_set_level(lua_State *L) {
  // Unlike level_of, this raises a Lua error when the argument is not an integer.
  log2_set_level(nullptr, (int)luaL_checkinteger(L, 1));
  return 0;
}

}  // namespace

const luaL_Reg lue_mlog_regs[] = {
    {"trace", lua_guarded<mlog_trace>},
    {"hexdump", lua_guarded<mlog_hexdump>},
    {"init_conf", lua_guarded<mlog_init_conf>},
    {"set_level", mlog_set_level},
    {nullptr, nullptr},
};
