// The Lua C interface as this program's library files see it, with the
// names they share: the file handle, registry keys and the vfile probe.
#pragma once
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include "libpal/vfile/qxfile.h"

// The userdata behind a Lua file object: the stream and the function that
// closes it (null once the file is closed).
struct lua_qxstream_t {
  qxfile_t *f;
  lua_CFunction closef;
};

extern "C" {
// 1: this build does its file I/O on qxfile streams.
int zlua_is_vfile(void);
// print2: print onto the standard error stream.
int luaB_print2(lua_State *L);
}
