// The script archive carried in the executable: a ZIP image of the
// program's own Lua scripts and the script libraries beside them.
#pragma once
#include <cstddef>

const void *lua_archive_data();
size_t lua_archive_size();
