// The Lua host: the process set-up around Lua runs, the library opener of
// every state, and a small embedding interface (run a file or a buffer).
#pragma once
#include <cstddef>

#include "liblue/lualib/lua_api.h"

// The script archive the host mounts (null while there is none).
void luabox_set_archive(const void *data, size_t size);

// One-time set-up before the first state (nested calls only count); 0.
int luabox_init();
// Undoes the set-up when the outermost run ends; 0.
int luabox_exit();
int luabox_is_init();
// Equips a new state: libraries, native modules, system globals, base scripts.
int luabox_open_libs(lua_State *L);
// Mounts a ZIP image held in memory as the next archive volume: its number.
int luabox_mount_zip_vfs(const void *data, size_t size);
// Appends the search entries of one base to the path text (4096 bytes).
void add_env(char *path, const char *base, int min_sep);
// Merges the rows into the global table name (created when absent).
void luabox_reg_lib(lua_State *L, const char *name, const luaL_Reg *regs);
int luabox_panic(lua_State *L);

// Embedding interface: a fresh state per call; 0, or -1 on any failure.
int luabox_dofile(const char *file);
int luabox_dofile_args(const char *file, ...);  // arguments end with a null
int luabox_dobuffer(const char *name, const char *buf, size_t len);
int luabox_dobuffer_args(const char *name, const char *buf, size_t len, ...);
int luabox_doall_imp(const char *name, const char *buf, size_t len, int has_args, const char *const *args);
void luabox_stack_dump(lua_State *L);
