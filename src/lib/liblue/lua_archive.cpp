// The bytes of the script archive, included at build time from the ZIP that
// the build makes (its path comes as QX_LUA_ARCHIVE_FILE).
#include "liblue/lua_archive.h"

#ifndef QX_LUA_ARCHIVE_FILE
#error "QX_LUA_ARCHIVE_FILE names the script archive"
#endif

// The assembler places the file between two symbols in read-only data.
asm(".section .rodata\n"
    ".balign 16\n"
    ".globl qx_lua_archive_begin\n"
    ".hidden qx_lua_archive_begin\n"
    ".globl qx_lua_archive_end\n"
    ".hidden qx_lua_archive_end\n"
    "qx_lua_archive_begin:\n"
    ".incbin \"" QX_LUA_ARCHIVE_FILE "\"\n"
    "qx_lua_archive_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const unsigned char qx_lua_archive_begin[];
extern "C" const unsigned char qx_lua_archive_end[];

const void *lua_archive_data() { return qx_lua_archive_begin; }

size_t lua_archive_size() { return (size_t)(qx_lua_archive_end - qx_lua_archive_begin); }
