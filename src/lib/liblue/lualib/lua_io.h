// Shared pieces of the I/O library: the file check, the read formats and
// the line iterator used by io.read, file:read, io.lines and file:lines.
#pragma once
#include "liblue/lualib/lua_api.h"

// The stream of the file object at index 1; raises on a closed file.
qxfile_t *lua_io_tofile(lua_State *L);
// Closes the file object at index 1 through its close function.
int lua_io_aux_close(lua_State *L);
// Reads the formats from index first on; the results' count.
int lua_io_g_read(lua_State *L, qxfile_t *f, int first);
// A stream failure leaves errno as the stream layer had it; when that is 0,
// a stream opened without the access asked for (refused: QXF_NO_READ or
// QXF_NO_WRITE) reports EBADF and any other failure EIO.
void lua_io_set_errno(const qxfile_t *f, uint32_t refused);
// Pushes the iterator over the file at index 1 with the formats after it.
void lua_io_aux_lines(lua_State *L, bool toclose);
