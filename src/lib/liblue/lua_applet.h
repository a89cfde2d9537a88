// The lua applet: the program's Lua 5.4 interpreter (scripts, -e, -l, -i,
// -v, -E, -W, LUA_INIT and the read-eval-print loop).
#pragma once

// 0 when the run succeeded, 1 otherwise.
int lua_applet_main(int argc, char **argv);
