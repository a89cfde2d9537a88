// The I/O library over qxfile streams: file objects, the default input and
// output files, opening, command streams, temporary files and writing.
// Reading (the formats and the line iterator) is in lua_io_read.cpp.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "libpal/basic/verror.h"
#include "liblue/lualib/lua_guard.h"
#include "liblue/lualib/lua_io.h"

namespace {

// Implements Lua's file handles as userdata that pair a stream with the function that closes it.
// luaopen_io builds the function table, then the shared metatable, then the three standard
// handles; two of these also go into the registry under the keys below, where functions called
// without a file find their default. A handle is open only while both its stream and its close
// function are set. io_open returns a failure to open as nil, a message and an error number, while
// io_input, io_output and io_lines raise it.
constexpr char kInput[] = "_IO_input";
constexpr char kOutput[] = "_IO_output";

// Accepts r, w or a, then an optional plus, then nothing but b characters. "r+b" passes; "rb+"
// fails because strspn stops after 1 of the 2 remaining characters. The empty string is tested
// first because strchr would find the terminator of "rwa".
bool check_mode(const char *mode) {
  if (*mode == '\0' || strchr("rwa", *mode++) == nullptr) return false;
  if (*mode == '+') mode++;
  return strspn(mode, "b") == strlen(mode);
}

// The handle is always taken from index 1, also by the close functions, so callers must keep it
// there.
lua_qxstream_t *to_stream(lua_State *L) { return static_cast<lua_qxstream_t *>(luaL_checkudata(L, 1, LUA_FILEHANDLE)); }

// A handle whose open failed has no stream, and one being closed has no close function, so either
// gap counts as closed.
bool is_closed(const lua_qxstream_t *p) { return p->closef == nullptr || p->f == nullptr; }

int io_type(lua_State *L) {
  luaL_checkany(L, 1);
  // luaL_testudata gives null for other values instead of raising, so they can be answered with
  // nil.
  auto *p = static_cast<lua_qxstream_t *>(luaL_testudata(L, 1, LUA_FILEHANDLE));
  if (p == nullptr)
    luaL_pushfail(L);
  else if (is_closed(p))
    lua_pushliteral(L, "closed file");
  else
    lua_pushliteral(L, "file");
  return 1;
}

int f_tostring(lua_State *L) {
  lua_qxstream_t *p = to_stream(L);
  if (is_closed(p))
    lua_pushliteral(L, "file (closed)");
  else
    lua_pushfstring(L, "file (%p)", static_cast<void *>(p->f));
  return 1;
}

// A new, closed file object; the caller sets its stream and close function.
lua_qxstream_t *new_prefile(lua_State *L) {
  auto *p = static_cast<lua_qxstream_t *>(lua_newuserdatauv(L, sizeof(lua_qxstream_t), 0));
  // Cleared before the metatable is attached, so that f_gc sees a handle collected before its
  // stream is set as closed.
  p->closef = nullptr;
  p->f = nullptr;
  luaL_setmetatable(L, LUA_FILEHANDLE);
  return p;
}

int f_close(lua_State *L) {
  lua_io_tofile(L);  // raises on a closed file
  return lua_io_aux_close(L);
}

int io_close(lua_State *L) {
  // With no argument the stack is empty, so the default output lands at index 1, where f_close
  // looks for it.
  if (lua_isnone(L, 1)) lua_getfield(L, LUA_REGISTRYINDEX, kOutput);
  return f_close(L);
}

int f_gc(lua_State *L) {
  lua_qxstream_t *p = to_stream(L);
  // Keeps a handle that was closed explicitly, or never opened, from being closed again by its
  // finalizer.
  if (!is_closed(p)) lua_io_aux_close(L);
  return 0;
}

int io_fclose(lua_State *L) {
  lua_qxstream_t *p = to_stream(L);
  qxfile_t *f = p->f;
  p->f = nullptr;
  // Cleared so that luaL_fileresult cannot report a value left by an earlier call; the other
  // stream calls here do the same.
  errno = 0;
  return luaL_fileresult(L, qx_fclose(f) == 0, nullptr);
}

lua_qxstream_t *new_file(lua_State *L) {
  lua_qxstream_t *p = new_prefile(L);
  p->closef = io_fclose;
  return p;
}

// Raises on failure, unlike io_open, because g_iofile and io_lines go on to use the handle left on
// top of the stack.
void open_check_file(lua_State *L, const char *fname, const char *mode) {
  lua_qxstream_t *p = new_file(L);
  errno = 0;
  p->f = qx_fopen(fname, mode);
  if (p->f == nullptr) luaL_error(L, "cannot open file '%s' (%s)", fname, os_strerror(errno));
}

int io_open(lua_State *L) {
  const char *filename = luaL_checkstring(L, 1);
  const char *mode = luaL_optstring(L, 2, "r");
  // The handle is created before the file is opened, so the stream has an owner with a finalizer
  // at once. Created afterwards, a failed allocation would lose the open stream.
  lua_qxstream_t *p = new_file(L);
  luaL_argcheck(L, check_mode(mode), 2, "invalid mode");
  errno = 0;
  p->f = qx_fopen(filename, mode);
  return p->f == nullptr ? luaL_fileresult(L, 0, filename) : 1;
}

// Closing a command stream reports the command's status as os.execute does.
int io_pclose(lua_State *L) {
  lua_qxstream_t *p = to_stream(L);
  qxfile_t *f = p->f;
  p->f = nullptr;
  errno = 0;
  int status = qx_pclose(f);
  if (status < 0) return luaL_fileresult(L, 0, nullptr);
  // Status 0 gives true, "exit", 0; status 3 gives nil, "exit", 3.
  if (status == 0)
    lua_pushboolean(L, 1);
  else
    luaL_pushfail(L);
  lua_pushliteral(L, "exit");
  lua_pushinteger(L, status);
  return 3;
}

int io_popen(lua_State *L) {
  const char *filename = luaL_checkstring(L, 1);
  const char *mode = luaL_optstring(L, 2, "r");
  lua_qxstream_t *p = new_prefile(L);
  // Only "r" or "w" alone pass, so "rb" is refused.
  luaL_argcheck(L, (mode[0] == 'r' || mode[0] == 'w') && mode[1] == '\0', 2, "invalid mode");
  qx_fflush(nullptr);  // the command's output follows what was written before
  errno = 0;
  p->f = qx_popen(filename, mode);
  p->closef = io_pclose;
  return p->f == nullptr ? luaL_fileresult(L, 0, filename) : 1;
}

int io_tmpfile(lua_State *L) {
  lua_qxstream_t *p = new_file(L);
  errno = 0;
  p->f = qx_tmpfile();
  return p->f == nullptr ? luaL_fileresult(L, 0, nullptr) : 1;
}

// Leaves the handle on the stack as well as returning its stream; io_write and io_read both count
// on that extra value.
qxfile_t *get_iofile(lua_State *L, const char *findex) {
  lua_getfield(L, LUA_REGISTRYINDEX, findex);
  auto *p = static_cast<lua_qxstream_t *>(lua_touserdata(L, -1));
  if (p == nullptr || is_closed(p)) luaL_error(L, "default %s file is closed", findex + 4);  // past "_IO_"
  return p->f;
}

// Returns the current default, after replacing it when an argument is given. A failed open raises
// before the registry is touched, so the old default stays. The replaced handle is not closed
// here.
int g_iofile(lua_State *L, const char *f, const char *mode) {
  if (!lua_isnoneornil(L, 1)) {
    const char *filename = lua_tostring(L, 1);
    if (filename) {
      open_check_file(L, filename, mode);
    } else {
      lua_io_tofile(L);  // must be a file object
      lua_pushvalue(L, 1);
    }
    lua_setfield(L, LUA_REGISTRYINDEX, f);
  }
  lua_getfield(L, LUA_REGISTRYINDEX, f);
  return 1;
}

int io_input(lua_State *L) { return g_iofile(L, kInput, "r"); }
int io_output(lua_State *L) { return g_iofile(L, kOutput, "w"); }

int io_lines(lua_State *L) {
  bool toclose;
  // Makes a missing argument the same as nil and gives lua_replace an index 1 to overwrite.
  if (lua_isnone(L, 1)) lua_pushnil(L);
  if (lua_isnil(L, 1)) {  // the default input
    lua_getfield(L, LUA_REGISTRYINDEX, kInput);
    lua_replace(L, 1);
    lua_io_tofile(L);
    toclose = false;
  } else {
    const char *filename = luaL_checkstring(L, 1);
    open_check_file(L, filename, "r");
    // The handle takes the place of the file name, with the formats still following from index 2
    // as lua_io_aux_lines expects.
    lua_replace(L, 1);
    toclose = true;
  }
  lua_io_aux_lines(L, toclose);
  if (toclose) {  // generic for gets the file as its closing value
    lua_pushnil(L);
    lua_pushnil(L);
    lua_pushvalue(L, 1);
    return 4;
  }
  return 1;
}

// The handle pushed by get_iofile makes up for the missing self. For io.read("n", "l") the top is
// 3, and lua_io_g_read counts 3 - 1 = 2 formats from index 1.
int io_read(lua_State *L) { return lua_io_g_read(L, get_iofile(L, kInput), 1); }

int f_read(lua_State *L) { return lua_io_g_read(L, lua_io_tofile(L), 2); }

int f_lines(lua_State *L) {
  lua_io_tofile(L);
  // The loop's end leaves the file open, since the caller owns the handle.
  lua_io_aux_lines(L, false);
  return 1;
}

// The pieces of one call are gathered in a small area and handed to the
// stream together; a long string goes straight to it. A value that is no
// string raises only after what came before it was written.
int g_write(lua_State *L, qxfile_t *f, int arg) {
  errno = 0;
  // The file to return is on top and is not counted: file:write("a", "b") has four values on the
  // stack, and 4 - 2 = 2 are written.
  int nargs = lua_gettop(L) - arg;
  bool status = true;
  char area[1024];
  size_t used = 0;
  auto flush_area = [&]() {
    // Once a write has failed, status stays false and later writes are skipped, though the
    // remaining arguments are still checked.
    if (used > 0) status = status && qx_fwrite(area, 1, used, f) == used;
    used = 0;
  };
  for (; nargs--; arg++) {
    int t = lua_type(L, arg);
    if (t == LUA_TNUMBER) {
      // A number is formatted in place with a limit of 64 bytes, terminator included. With 970
      // bytes used only 54 are left, so the area is emptied first.
      if (sizeof area - used < 64) flush_area();
      int len = lua_isinteger(L, arg)
                    ? snprintf(area + used, 64, LUA_INTEGER_FMT, (LUAI_UACINT)lua_tointeger(L, arg))
                    : snprintf(area + used, 64, LUA_NUMBER_FMT, (LUAI_UACNUMBER)lua_tonumber(L, arg));
      if (len > 0)
        used += (size_t)len;
      else
        status = false;
      continue;
    }
    if (t != LUA_TSTRING) flush_area();  // the check below raises
    size_t l;
    const char *s = luaL_checklstring(L, arg, &l);
    // Earlier pieces go out first to keep the order. With 1000 bytes held, a string of 100 does
    // not fit in the remaining 24: the area is flushed and the string then copied into it.
    if (l > sizeof area - used) {
      flush_area();
      if (l >= sizeof area) {
        status = status && qx_fwrite(s, 1, l, f) == l;
        continue;
      }
    }
    memcpy(area + used, s, l);
    used += l;
  }
  flush_area();
  if (status) return 1;  // the file is on top
  lua_io_set_errno(f, QXF_NO_WRITE);
  return luaL_fileresult(L, 0, nullptr);
}

int io_write(lua_State *L) { return g_write(L, get_iofile(L, kOutput), 1); }

int f_write(lua_State *L) {
  qxfile_t *f = lua_io_tofile(L);
  // The handle is pushed again as the result, which lets calls be chained.
  lua_pushvalue(L, 1);
  return g_write(L, f, 2);
}

int f_seek(lua_State *L) {
  static const int mode[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  static const char *const modenames[] = {"set", "cur", "end", nullptr};
  qxfile_t *f = lua_io_tofile(L);
  // Without arguments the call moves by 0 from the current position and so just reports it. The
  // two arrays above must keep the same order.
  int op = luaL_checkoption(L, 2, "cur", modenames);
  lua_Integer offset = luaL_optinteger(L, 3, 0);
  errno = 0;
  if (qx_fseek(f, (int64_t)offset, mode[op]) != 0) return luaL_fileresult(L, 0, nullptr);
  int64_t pos = qx_ftell(f);
  if (pos < 0) return luaL_fileresult(L, 0, nullptr);
  lua_pushinteger(L, (lua_Integer)pos);
  return 1;
}

int f_setvbuf(lua_State *L) {
  static const int mode[] = {QX_IONBF, QX_IOFBF, QX_IOLBF};
  static const char *const modenames[] = {"no", "full", "line", nullptr};
  qxfile_t *f = lua_io_tofile(L);
  // There is no default mode, so leaving it out raises.
  int op = luaL_checkoption(L, 2, nullptr, modenames);
  lua_Integer sz = luaL_optinteger(L, 3, 512);
  errno = 0;
  int res = qx_setvbuf(f, nullptr, mode[op], (size_t)sz);
  return luaL_fileresult(L, res == 0, nullptr);
}

int io_flush(lua_State *L) {
  qxfile_t *f = get_iofile(L, kOutput);
  errno = 0;
  return luaL_fileresult(L, qx_fflush(f) == 0, nullptr);
}

int f_flush(lua_State *L) {
  qxfile_t *f = lua_io_tofile(L);
  errno = 0;
  return luaL_fileresult(L, qx_fflush(f) == 0, nullptr);
}

const luaL_Reg iolib[] = {
    {"close", lua_guarded<io_close>}, {"flush", lua_guarded<io_flush>},     {"input", lua_guarded<io_input>}, {"lines", lua_guarded<io_lines>},
    {"open", lua_guarded<io_open>},   {"output", lua_guarded<io_output>},   {"popen", lua_guarded<io_popen>}, {"read", lua_guarded<io_read>},
    {"tmpfile", lua_guarded<io_tmpfile>}, {"type", lua_guarded<io_type>},   {"write", lua_guarded<io_write>}, {nullptr, nullptr},
};

const luaL_Reg meth[] = {
    {"read", lua_guarded<f_read>},   {"write", lua_guarded<f_write>},     {"lines", lua_guarded<f_lines>}, {"flush", lua_guarded<f_flush>},
    {"seek", lua_guarded<f_seek>},   {"close", lua_guarded<f_close>},     {"setvbuf", lua_guarded<f_setvbuf>}, {nullptr, nullptr},
};

const luaL_Reg metameth[] = {
    {"__index", nullptr},  // the method table, set below
    {"__gc", f_gc},
    {"__close", f_gc},
    {"__tostring", f_tostring},
    {nullptr, nullptr},
};

void create_meta(lua_State *L) {
  luaL_newmetatable(L, LUA_FILEHANDLE);
  luaL_setfuncs(L, metameth, 0);
  luaL_newlibtable(L, meth);
  luaL_setfuncs(L, meth, 0);
  // Makes the methods reachable through a handle; the pop below then puts the library table back
  // on top for create_std_file.
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
}

// The standard files are never closed by Lua.
int io_noclose(lua_State *L) {
  lua_qxstream_t *p = to_stream(L);
  // lua_io_aux_close has just cleared this field; putting it back keeps the standard file usable
  // after the refused close.
  p->closef = io_noclose;
  luaL_pushfail(L);
  lua_pushliteral(L, "cannot close standard file");
  return 2;
}

void create_std_file(lua_State *L, qxfile_t *f, const char *k, const char *fname) {
  lua_qxstream_t *p = new_prefile(L);
  p->f = f;
  p->closef = io_noclose;
  if (k != nullptr) {
    // Each lua_setfield pops a value, so a copy is needed for the same handle to be both the
    // default and the library field.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, k);
  }
  lua_setfield(L, -2, fname);
}

}  // namespace

int lua_io_aux_close(lua_State *L) {
  lua_qxstream_t *p = to_stream(L);
  // Fetched before the field is cleared, since the close function may set the field again, as
  // io_noclose does.
  lua_CFunction cf = p->closef;
  p->closef = nullptr;  // closed from now on, whatever the result
  return (*cf)(L);
}

qxfile_t *lua_io_tofile(lua_State *L) {
  lua_qxstream_t *p = to_stream(L);
  if (is_closed(p)) luaL_error(L, "attempt to use a closed file");
  return p->f;
}

extern "C" int luaopen_io(lua_State *L) {
  luaL_newlib(L, iolib);
  // Must come before the first handle, because new_prefile attaches the metatable by its
  // registered name.
  create_meta(L);
  create_std_file(L, qx_stdin, kInput, "stdin");
  create_std_file(L, qx_stdout, kOutput, "stdout");
  create_std_file(L, qx_stderr, nullptr, "stderr");
  return 1;
}
