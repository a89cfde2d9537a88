// The OS library: time and dates, commands, environment, files, locale,
// the monotonic clock, sleeping and the program's own exit.
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_clock.h"
#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_env.h"
#include "libpal/os/posix/os_system.h"
#include "libpal/os/posix/pl_clock.h"
#include "libpal/os/posix/pl_init.h"
#include "liblue/lualib/lua_api.h"
#include "liblue/lualib/lua_guard.h"

namespace {

// Implements Lua's os table over the C library's time functions and the program's own system
// calls. Dates pass through struct tm in both directions: set_all_fields and get_field shift
// between Lua's values (full year, month from 1) and those of struct tm, and os_time_l applies
// both to the same table. Removing and renaming return true, or nil with a message and an error
// number, while unusable arguments raise a Lua error.
constexpr size_t kTimeFmtSize = 250;  // room for one conversion's result

int os_sleep_l(lua_State *L) {
  double ms = luaL_checknumber(L, 1) * 1000.0;
  // Fractions of a millisecond are dropped: 0.0019 seconds becomes 1.9 and then 1. The limits
  // below come before the cast because converting an out-of-range double to int is undefined.
  ms = std::trunc(ms);
  if (ms > INT_MAX) ms = INT_MAX;
  if (ms < INT_MIN) ms = INT_MIN;
  os_sleep_ms((int)ms);  // -1 sleeps for ever, other negatives not at all
  // The argument itself is the result.
  lua_settop(L, 1);
  return 1;
}

int os_clock_l(lua_State *L) {
  lua_pushnumber(L, (lua_Number)os_mclock_ns() / 1e9);
  return 1;
}

void set_field(lua_State *L, const char *key, int value, int delta) {
  // Widened before the addition, so a tm_year near INT_MAX cannot overflow when 1900 is added.
  lua_pushinteger(L, (lua_Integer)value + delta);
  lua_setfield(L, -2, key);
}

void set_bool_field(lua_State *L, const char *key, int value) {
  // The field is left untouched, so in os_time_l a value already in the caller's table stays.
  if (value < 0) return;  // undefined
  lua_pushboolean(L, value);
  lua_setfield(L, -2, key);
}

void set_all_fields(lua_State *L, const struct tm *stm) {
  set_field(L, "year", stm->tm_year, 1900);
  set_field(L, "month", stm->tm_mon, 1);
  set_field(L, "day", stm->tm_mday, 0);
  set_field(L, "hour", stm->tm_hour, 0);
  set_field(L, "min", stm->tm_min, 0);
  set_field(L, "sec", stm->tm_sec, 0);
  set_field(L, "yday", stm->tm_yday, 1);
  set_field(L, "wday", stm->tm_wday, 1);
  set_bool_field(L, "isdst", stm->tm_isdst);
}

int get_bool_field(lua_State *L, const char *key) {
  // A missing field becomes -1, which makes mktime work out for itself whether daylight saving
  // time applies.
  int res = lua_getfield(L, -1, key) == LUA_TNIL ? -1 : lua_toboolean(L, -1);
  lua_pop(L, 1);
  return res;
}

// Reads a field of the table on top of the stack and shifts it for struct tm: year 2024 with delta
// 1900 gives 124. A negative d marks the field as required; otherwise d is used as it stands,
// without subtracting delta.
int get_field(lua_State *L, const char *key, int d, int delta) {
  int isnum;
  int t = lua_getfield(L, -1, key);
  lua_Integer res = lua_tointegerx(L, -1, &isnum);
  if (!isnum) {
    if (t != LUA_TNIL) return luaL_error(L, "field '%s' is not an integer", key);
    if (d < 0) return luaL_error(L, "field '%s' missing in date table", key);
    res = d;
  } else {
    // Checks that res - delta fits in an int without overflowing on the way. For a negative res
    // the subtraction itself could wrap, so delta is moved to the other side of the comparison.
    if (!(res >= 0 ? res - delta <= INT_MAX : INT_MIN + delta <= res))
      return luaL_error(L, "field '%s' is out-of-bound", key);
    res -= delta;
  }
  lua_pop(L, 1);
  return (int)res;
}

// The conversion at conv (after '%') when it is a valid strftime option;
// copies it into buff (with its terminator) and returns the text after it.
const char *check_option(lua_State *L, const char *conv, ptrdiff_t convlen, char *buff) {
  static const char kOptions[] =
      "aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%"
      "||"
      "EcECExEXEyEY"
      "OdOeOHOIOmOMOSOuOUOVOwOWOy";
  int oplen = 1;  // the options come in groups of length 1, then 2
  // Stops once oplen exceeds the text left, so memcmp never reads past the format; a lone '%' at
  // the end has length 0 and goes straight to the error.
  for (const char *option = kOptions; *option != '\0' && oplen <= convlen; option += oplen) {
    if (*option == '|') {
      // The first bar raises oplen to 2 and the loop's step then skips both bars, landing on "Ec".
      // For "Ey" no single letter matches, and the pair is found in the second group.
      oplen++;
    } else if (memcmp(conv, option, (size_t)oplen) == 0) {
      memcpy(buff, conv, (size_t)oplen);
      buff[oplen] = '\0';
      return conv + oplen;
    }
  }
  luaL_argerror(L, 1, lua_pushfstring(L, "invalid conversion specifier '%%%s'", conv));
  return conv;
}

time_t check_time(lua_State *L, int arg) {
  lua_Integer t = luaL_checkinteger(L, arg);
  // The round trip through time_t changes the value only when it does not fit.
  luaL_argcheck(L, (time_t)t == t, arg, "time out-of-bounds");
  return (time_t)t;
}

int os_date_l(lua_State *L) {
  size_t slen;
  const char *s = luaL_optlstring(L, 1, "%c", &slen);
  time_t t = lua_isnoneornil(L, 2) ? time(nullptr) : check_time(L, 2);
  const char *se = s + slen;
  struct tm tmr, *stm;
  // A leading '!' asks for UTC instead of local time; it is skipped, so "!*t" works too.
  if (*s == '!') {
    stm = gmtime_r(&t, &tmr);
    s++;
  } else {
    stm = localtime_r(&t, &tmr);
  }
  if (stm == nullptr) return luaL_error(L, "date result cannot be represented in this installation");
  if (strcmp(s, "*t") == 0) {
    lua_createtable(L, 0, 9);
    set_all_fields(L, stm);
    return 1;
  }
  // Holds '%', an option of up to two characters and the terminator.
  char cc[4];
  cc[0] = '%';
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  // Runs to the end by length, not to a terminator, so zero bytes in the format are copied
  // through.
  while (s < se) {
    if (*s != '%') {
      luaL_addchar(&b, *s++);
    } else {
      // Space is requested anew for each conversion, because the buffer may have been moved as it
      // grew.
      char *buff = luaL_prepbuffsize(&b, kTimeFmtSize);
      s++;
      s = check_option(L, s, se - s, cc + 1);
      size_t reslen = strftime(buff, kTimeFmtSize, cc, stm);
      luaL_addsize(&b, reslen);
    }
  }
  luaL_pushresult(&b);
  return 1;
}

int os_time_l(lua_State *L) {
  time_t t;
  if (lua_isnoneornil(L, 1)) {
    t = time(nullptr);
  } else {
    struct tm ts;
    memset(&ts, 0, sizeof ts);
    luaL_checktype(L, 1, LUA_TTABLE);
    // Drops extra arguments so the table is on top, where get_field and set_all_fields expect it.
    lua_settop(L, 1);
    ts.tm_year = get_field(L, "year", -1, 1900);
    ts.tm_mon = get_field(L, "month", -1, 1);
    ts.tm_mday = get_field(L, "day", -1, 0);
    // A date without a time means noon.
    ts.tm_hour = get_field(L, "hour", 12, 0);
    ts.tm_min = get_field(L, "min", 0, 0);
    ts.tm_sec = get_field(L, "sec", 0, 0);
    ts.tm_isdst = get_bool_field(L, "isdst");
    t = mktime(&ts);
    // Month 14 of 2024 is passed to mktime as 13 and comes back as month 2 of 2025.
    set_all_fields(L, &ts);  // the table gets the normalised values
  }
  if (t == (time_t)-1) return luaL_error(L, "time result cannot be represented in this installation");
  lua_pushinteger(L, (lua_Integer)t);
  return 1;
}

int os_difftime_l(lua_State *L) {
  time_t t1 = check_time(L, 1);
  time_t t2 = check_time(L, 2);
  lua_pushnumber(L, (lua_Number)difftime(t1, t2));
  return 1;
}

int os_execute_l(lua_State *L) {
  const char *cmd = luaL_optstring(L, 1, nullptr);
  // luaL_execresult may consult errno, so an old value must not remain.
  errno = 0;
  int stat = os_system(cmd);
  if (cmd != nullptr) return luaL_execresult(L, stat);
  lua_pushboolean(L, stat);  // whether a shell is available
  return 1;
}

int os_execute2_l(lua_State *L) {
  const char *cmd = luaL_checkstring(L, 1);
  char *out = nullptr, *err = nullptr;
  int status = os_system2(cmd, 0, &out, &err);
  lua_pushinteger(L, status);
  // lua_pushstring makes its own copy, so both buffers can be freed before returning. A null
  // buffer becomes an empty string.
  lua_pushstring(L, out ? out : "");
  lua_pushstring(L, err ? err : "");
  os_free(out);
  os_free(err);
  return 3;
}

int os_exit_l(lua_State *L) {
  int status;
  if (lua_isboolean(L, 1))
    status = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  else
    status = (int)luaL_optinteger(L, 1, EXIT_SUCCESS);
  // Closing the state runs the remaining finalizers, such as those that close open files. The
  // status has to be read first, as the stack is gone afterwards.
  if (lua_toboolean(L, 2)) lua_close(L);
  os_exit(status);
}

int os_getenv_l(lua_State *L) {
  // An unset variable gives nil, which is what lua_pushstring pushes for a null pointer.
  lua_pushstring(L, os_getenv(luaL_checkstring(L, 1)));
  return 1;
}

int os_remove_l(lua_State *L) {
  const char *filename = luaL_checkstring(L, 1);
  errno = 0;
  return luaL_fileresult(L, os_remove(filename) == 0, filename);
}

int os_rename_l(lua_State *L) {
  const char *fromname = luaL_checkstring(L, 1);
  const char *toname = luaL_checkstring(L, 2);
  errno = 0;
  return luaL_fileresult(L, os_rename2(fromname, toname, 1) == 0, nullptr);
}

int os_setlocale_l(lua_State *L) {
  static const int cat[] = {LC_ALL, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};
  static const char *const catnames[] = {"all", "collate", "ctype", "monetary", "numeric", "time", nullptr};
  const char *l = luaL_optstring(L, 1, nullptr);
  int op = luaL_checkoption(L, 2, "all", catnames);
  // Without a locale argument l is null, which queries the current setting without changing it. A
  // refused locale gives nil. The positions in cat and catnames must match.
  lua_pushstring(L, setlocale(cat[op], l));
  return 1;
}

int os_tmpname_l(lua_State *L) {
  char buff[32] = "/tmp/lua_XXXXXX";
  // Replaces the X characters in place and creates the file, so buff must be writable. Only the
  // descriptor is closed; the empty file stays, and removing it is up to the script.
  int fd = mkstemp(buff);
  if (fd == -1) return luaL_error(L, "unable to generate a unique filename");
  close(fd);
  lua_pushstring(L, buff);
  return 1;
}

const luaL_Reg os_funcs[] = {
    {"sleep", lua_guarded<os_sleep_l>},     {"clock", lua_guarded<os_clock_l>},   {"date", lua_guarded<os_date_l>},         {"difftime", lua_guarded<os_difftime_l>},
    {"execute", lua_guarded<os_execute_l>}, {"execute2", lua_guarded<os_execute2_l>}, {"exit", lua_guarded<os_exit_l>},     {"getenv", lua_guarded<os_getenv_l>},
    {"remove", lua_guarded<os_remove_l>},   {"rename", lua_guarded<os_rename_l>}, {"setlocale", lua_guarded<os_setlocale_l>}, {"time", lua_guarded<os_time_l>},
    {"tmpname", lua_guarded<os_tmpname_l>}, {nullptr, nullptr},
};

}  // namespace

extern "C" int luaopen_os(lua_State *L) {
  luaL_newlib(L, os_funcs);
  return 1;
}
