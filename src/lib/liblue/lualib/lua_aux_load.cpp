// The auxiliary library's chunk loading (files through qxfile streams,
// buffers, strings) and the results of file and command operations.
#include <cerrno>
#include <cstring>
#include <sys/wait.h>

#include "libpal/basic/verror.h"
#include "liblue/lualib/lua_api.h"

namespace {

// The reader state of a file chunk: pre-read bytes, the stream, its buffer.
struct load_file_t {
  int n;
  qxfile_t *f;
  char buff[1024];
};

const char *get_file(lua_State *, void *ud, size_t *size) {
  auto *lf = static_cast<load_file_t *>(ud);
  if (lf->n > 0) {  // the pre-read bytes first
    *size = (size_t)lf->n;
    lf->n = 0;
  } else {
    if (qx_feof(lf->f)) return nullptr;
    *size = qx_fread(lf->buff, 1, sizeof lf->buff, lf->f);
  }
  return lf->buff;
}

int err_file(lua_State *L, const char *what, int fnameindex) {
  const char *serr = os_strerror(errno);
  const char *filename = lua_tostring(L, fnameindex) + 1;
  lua_pushfstring(L, "cannot %s %s: %s", what, filename, serr);
  lua_remove(L, fnameindex);
  return LUA_ERRFILE;
}

// Reads the first byte after an optional UTF-8 byte-order mark; the bytes of
// a mark that does not complete stay in the buffer as the chunk's start.
int skip_bom(load_file_t *lf) {
  static const unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
  lf->n = 0;
  for (unsigned char want : kBom) {
    int c = qx_fgetc(lf->f);
    if (c == -1 || c != want) return c;
    lf->buff[lf->n++] = (char)c;
  }
  lf->n = 0;
  return qx_fgetc(lf->f);
}

// Skips a first line that begins with '#'; *cp receives the first byte
// after it (or after the mark). True when a line was skipped.
bool skip_comment(load_file_t *lf, int *cp) {
  int c = *cp = skip_bom(lf);
  if (c != '#') return false;
  do c = qx_fgetc(lf->f);
  while (c != -1 && c != '\n');
  *cp = qx_fgetc(lf->f);
  return true;
}

struct load_str_t {
  const char *s;
  size_t size;
};

const char *get_string(lua_State *, void *ud, size_t *size) {
  auto *ls = static_cast<load_str_t *>(ud);
  if (ls->size == 0) return nullptr;
  *size = ls->size;
  ls->size = 0;
  return ls->s;
}

}  // namespace

extern "C" {

int luaL_loadfilex(lua_State *L, const char *filename, const char *mode) {
  load_file_t lf;
  int fnameindex = lua_gettop(L) + 1;
  if (filename == nullptr) {
    lua_pushliteral(L, "=stdin");
    lf.f = qx_stdin;
  } else {
    lua_pushfstring(L, "@%s", filename);
    errno = 0;
    lf.f = qx_fopen(filename, "r");
    if (lf.f == nullptr) return err_file(L, "open", fnameindex);
  }
  if (lf.f == nullptr) {  // the standard input was closed
    errno = EBADF;
    return err_file(L, "read", fnameindex);
  }
  int c;
  lf.n = 0;
  if (skip_comment(&lf, &c)) lf.buff[lf.n++] = '\n';  // keeps the line numbers right
  if (c == LUA_SIGNATURE[0]) {
    lf.n = 0;
    if (filename) {  // a precompiled chunk is read again in binary mode
      errno = 0;
      lf.f = qx_freopen(filename, "rb", lf.f);
      if (lf.f == nullptr) return err_file(L, "reopen", fnameindex);
      skip_comment(&lf, &c);
    }
  }
  if (c != -1) lf.buff[lf.n++] = (char)c;
  int status = lua_load(L, get_file, &lf, lua_tostring(L, -1), mode);
  int readstatus = qx_ferror(lf.f);
  if (filename) qx_fclose(lf.f);
  if (readstatus) {
    lua_settop(L, fnameindex);  // drops the load's results
    return err_file(L, "read", fnameindex);
  }
  lua_remove(L, fnameindex);
  return status;
}

int luaL_loadbufferx(lua_State *L, const char *buff, size_t size, const char *name, const char *mode) {
  load_str_t ls = {buff, size};
  return lua_load(L, get_string, &ls, name, mode);
}

int luaL_loadstring(lua_State *L, const char *s) { return luaL_loadbuffer(L, s, strlen(s), s); }

int luaL_fileresult(lua_State *L, int stat, const char *fname) {
  int en = errno;  // the calls below may change it
  if (stat) {
    lua_pushboolean(L, 1);
    return 1;
  }
  luaL_pushfail(L);
  if (fname)
    lua_pushfstring(L, "%s: %s", fname, os_strerror(en));
  else
    lua_pushstring(L, os_strerror(en));
  lua_pushinteger(L, en);
  return 3;
}

int luaL_execresult(lua_State *L, int stat) {
  if (stat != 0 && errno != 0) return luaL_fileresult(L, 0, nullptr);
  const char *what = "exit";
  if (WIFEXITED(stat)) {
    stat = WEXITSTATUS(stat);
  } else if (WIFSIGNALED(stat)) {
    stat = WTERMSIG(stat);
    what = "signal";
  }
  if (*what == 'e' && stat == 0)
    lua_pushboolean(L, 1);
  else
    luaL_pushfail(L);
  lua_pushstring(L, what);
  lua_pushinteger(L, stat);
  return 3;
}

}  // extern "C"
