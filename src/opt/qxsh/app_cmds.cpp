// The applet table: each row makes an applet available as a shell command
// and as the first argument of applet mode. Rows come with the applets.
#include "app_main.h"
#include "applets/coreutils/coreutils.h"
#include "applets/fileutils/fileutils.h"
#include "applets/libbb/libbb.h"
#include "liblue/lua_applet.h"

static int app_cmd_cat(libsh_ctx *, int argc, char **argv) { return applet_run(cat_main, "cat", argc, argv); }
static int app_cmd_od(libsh_ctx *, int argc, char **argv) { return applet_run(od_main, "od", argc, argv); }
static int app_cmd_sort(libsh_ctx *, int argc, char **argv) { return applet_run(sort_main, "sort", argc, argv); }
static int app_cmd_cmp(libsh_ctx *, int argc, char **argv) { return applet_run(cmp_main, "cmp", argc, argv); }
static int app_cmd_ls(libsh_ctx *, int argc, char **argv) { return applet_run(ls_main, "ls", argc, argv); }
static int app_cmd_du(libsh_ctx *, int argc, char **argv) { return applet_run(du_main, "du", argc, argv); }
static int app_cmd_tree(libsh_ctx *, int argc, char **argv) { return applet_run(tree_main, "tree", argc, argv); }
// The interpreter returns its own status and takes no --help of the runner.
static int app_cmd_lua(libsh_ctx *, int argc, char **argv) { return lua_applet_main(argc, argv); }

const libsh_cmd_t app_cmds[] = {
    {"cat", app_cmd_cat, nullptr, "Concatenate and display files"},
    {"od", app_cmd_od, nullptr, "Dump files in octal and other formats"},
    {"sort", app_cmd_sort, nullptr, "Sort lines of text files"},
    {"cmp", app_cmd_cmp, nullptr, "Compare two files byte by byte"},
    {"ls", app_cmd_ls, nullptr, "List directory contents"},
    {"du", app_cmd_du, nullptr, "Estimate file space usage"},
    {"tree", app_cmd_tree, nullptr, "Display directories as trees"},
    {"lua", app_cmd_lua, nullptr, "lua shell"},
    {nullptr, nullptr, nullptr, nullptr},
};
