// The I/O library's reading: the formats "n", "l", "L", "a" and byte
// counts over qxfile streams, and the iterator behind io.lines.
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>

#include "liblue/lualib/lua_io.h"

namespace {

constexpr int kMaxLenNum = 200;   // longest numeral read by "n"
constexpr int kMaxArgLine = 250;  // formats an iterator may carry
constexpr size_t kAllBlock = 64 * 1024;

// The numeral reader: the look-ahead byte and the bytes taken so far.
struct read_num_t {
  qxfile_t *f;
  int c;
  int n;
  char buff[kMaxLenNum + 1];
};

bool next_c(read_num_t *rn) {
  if (rn->n >= kMaxLenNum) {  // too long: invalidates the numeral
    rn->buff[0] = '\0';
    return false;
  }
  rn->buff[rn->n++] = (char)rn->c;
  rn->c = qx_fgetc(rn->f);
  return true;
}

bool test2(read_num_t *rn, const char *set) {
  if (rn->c == set[0] || rn->c == set[1]) return next_c(rn);
  return false;
}

int read_digits(read_num_t *rn, bool hex) {
  int count = 0;
  while ((hex ? isxdigit(rn->c) : isdigit(rn->c)) && next_c(rn)) count++;
  return count;
}

// Reads the longest prefix that can start a numeral and converts it; a
// failed conversion leaves nil.
bool read_number(lua_State *L, qxfile_t *f) {
  read_num_t rn;
  int count = 0;
  bool hex = false;
  char decp[2] = {lua_getlocaledecpoint(), '.'};
  rn.f = f;
  rn.n = 0;
  do rn.c = qx_fgetc(f);
  while (rn.c != -1 && isspace(rn.c));
  test2(&rn, "-+");
  if (test2(&rn, "00")) {
    if (test2(&rn, "xX"))
      hex = true;
    else
      count = 1;  // the leading 0 is a digit
  }
  count += read_digits(&rn, hex);
  if (test2(&rn, decp)) count += read_digits(&rn, hex);
  if (count > 0 && test2(&rn, hex ? "pP" : "eE")) {
    test2(&rn, "-+");
    read_digits(&rn, false);
  }
  qx_ungetc(rn.c, f);
  rn.buff[rn.n] = '\0';
  if (lua_stringtonumber(L, rn.buff)) return true;
  lua_pushnil(L);
  return false;
}

bool test_eof(lua_State *L, qxfile_t *f) {
  int c = qx_fgetc(f);
  qx_ungetc(c, f);
  lua_pushliteral(L, "");
  return c != -1;
}

bool read_line(lua_State *L, qxfile_t *f, bool chop) {
  luaL_Buffer b;
  bool lf = false;
  luaL_buffinit(L, &b);
  for (;;) {
    char *p = luaL_prepbuffsize(&b, LUAL_BUFFERSIZE);
    size_t k = qx_fgetline(p, LUAL_BUFFERSIZE, f);
    if (k > 0 && p[k - 1] == '\n') {
      lf = true;
      luaL_addsize(&b, chop ? k - 1 : k);
      break;
    }
    luaL_addsize(&b, k);
    if (k < LUAL_BUFFERSIZE) break;  // end of file or an error
  }
  luaL_pushresult(&b);
  return lf || lua_rawlen(L, -1) > 0;
}

void read_all(lua_State *L, qxfile_t *f) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  size_t nr;
  do {
    char *p = luaL_prepbuffsize(&b, kAllBlock);
    nr = qx_fread(p, 1, kAllBlock, f);
    luaL_addsize(&b, nr);
  } while (nr == kAllBlock);
  luaL_pushresult(&b);
}

bool read_chars(lua_State *L, qxfile_t *f, size_t n) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  char *p = luaL_prepbuffsize(&b, n);
  size_t nr = qx_fread(p, 1, n, f);
  luaL_addsize(&b, nr);
  luaL_pushresult(&b);
  return nr > 0;
}

int io_readline(lua_State *L) {
  auto *p = static_cast<lua_qxstream_t *>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = (int)lua_tointeger(L, lua_upvalueindex(2));
  if (p->closef == nullptr || p->f == nullptr) return luaL_error(L, "file is already closed");
  lua_settop(L, 1);
  luaL_checkstack(L, n, "too many arguments");
  for (int i = 1; i <= n; i++) lua_pushvalue(L, lua_upvalueindex(3 + i));
  n = lua_io_g_read(L, p->f, 2);
  if (lua_toboolean(L, -n)) return n;  // a first result: go on
  if (n > 1) return luaL_error(L, "%s", lua_tostring(L, -n + 1));  // an error message
  if (lua_toboolean(L, lua_upvalueindex(3))) {  // the iterator closes its file at the end
    lua_settop(L, 0);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_io_aux_close(L);
  }
  return 0;
}

}  // namespace

int lua_io_g_read(lua_State *L, qxfile_t *f, int first) {
  int nargs = lua_gettop(L) - 1;
  int n;
  bool success;
  qx_clearerr(f);
  errno = 0;
  if (nargs == 0) {
    success = read_line(L, f, true);
    n = first + 1;
  } else {
    luaL_checkstack(L, nargs + LUA_MINSTACK, "too many arguments");
    success = true;
    for (n = first; nargs-- && success; n++) {
      if (lua_type(L, n) == LUA_TNUMBER) {
        size_t l = (size_t)luaL_checkinteger(L, n);
        success = l == 0 ? test_eof(L, f) : read_chars(L, f, l);
      } else {
        const char *p = luaL_checkstring(L, n);
        if (*p == '*') p++;  // the old form of the formats
        switch (*p) {
          case 'n': success = read_number(L, f); break;
          case 'l': success = read_line(L, f, true); break;
          case 'L': success = read_line(L, f, false); break;
          case 'a':
            read_all(L, f);
            success = true;
            break;
          default: return luaL_argerror(L, n, "invalid format");
        }
      }
    }
  }
  if (qx_ferror(f)) {
    lua_io_set_errno(f, QXF_NO_READ);
    return luaL_fileresult(L, 0, nullptr);
  }
  if (!success) {
    lua_pop(L, 1);
    luaL_pushfail(L);
  }
  return n - first;
}

void lua_io_set_errno(const qxfile_t *f, uint32_t refused) {
  if (errno != 0) return;
  errno = (f->flags & refused) ? EBADF : EIO;
}

void lua_io_aux_lines(lua_State *L, bool toclose) {
  int n = lua_gettop(L) - 1;
  luaL_argcheck(L, n <= kMaxArgLine, kMaxArgLine + 2, "too many arguments");
  lua_pushvalue(L, 1);
  lua_pushinteger(L, n);
  lua_pushboolean(L, toclose);
  lua_rotate(L, 2, 3);  // the file, n and toclose before the formats
  lua_pushcclosure(L, io_readline, 3 + n);
}
