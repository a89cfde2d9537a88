// The applet table: each row makes an applet available as a shell command
// and as the first argument of applet mode, in the table's fixed order.
#include "app_main.h"
#include "applets/coreutils/coreutils.h"
#include "applets/editors/editors.h"
#include "applets/fileutils/fileutils.h"
#include "applets/findutils/findutils.h"
#include "applets/libbb/libbb.h"
#include "applets/miscutils/miscutils.h"
#include "liblue/lua_applet.h"

// app_cmd_NAME: the row's handler, one run of NAME_main through the runner.
#define APP_CMD(name) \
  static int app_cmd_##name(libsh_ctx *, int argc, char **argv) { return applet_run(name##_main, #name, argc, argv); }

APP_CMD(cat)
APP_CMD(cp)
APP_CMD(mv)
APP_CMD(rm)
APP_CMD(rmdir)
APP_CMD(ln)
APP_CMD(link)
APP_CMD(od)
APP_CMD(cut)
APP_CMD(split)
APP_CMD(tr)
APP_CMD(sort)
APP_CMD(cmp)
APP_CMD(uniq)
APP_CMD(sed)
APP_CMD(grep)
APP_CMD(awk)
APP_CMD(ls)
APP_CMD(du)
APP_CMD(tree)
APP_CMD(find)
APP_CMD(sleep)
APP_CMD(crond)

// The Lua host is no applet of the runner: it ends through its own frame.
static int app_cmd_lua(libsh_ctx *, int argc, char **argv) { return lua_applet_main(argc, argv); }

const libsh_cmd_t app_cmds[] = {
    {"cat", app_cmd_cat, nullptr, "Concatenate and display files"},
    {"cp", app_cmd_cp, nullptr, "Copy files and directories"},
    {"mv", app_cmd_mv, nullptr, "Move (rename) files"},
    {"rm", app_cmd_rm, nullptr, "Remove files"},
    {"rmdir", app_cmd_rmdir, nullptr, "Remove empty directories"},
    {"ln", app_cmd_ln, nullptr, "Create hard and symbolic links"},
    {"link", app_cmd_link, nullptr, "Create a hard link"},
    {"od", app_cmd_od, nullptr, "Dump files in octal and other formats"},
    {"cut", app_cmd_cut, nullptr, "cut selects parts of lines."},
    {"split", app_cmd_split, nullptr, "Split a file into pieces"},
    {"tr", app_cmd_tr, nullptr, "Translate or delete characters"},
    {"sort", app_cmd_sort, nullptr, "Sort lines of text files"},
    {"cmp", app_cmd_cmp, nullptr, "Compare two files byte by byte"},
    {"uniq", app_cmd_uniq, nullptr, "Report or omit repeated lines"},
    {"sed", app_cmd_sed, nullptr, "Stream editor for filtering and transforming text"},
    {"grep", app_cmd_grep, nullptr, "Search for patterns in files"},
    {"awk", app_cmd_awk, nullptr, "Pattern scanning and processing language"},
    {"ls", app_cmd_ls, nullptr, "List directory contents"},
    {"du", app_cmd_du, nullptr, "Estimate file space usage"},
    {"tree", app_cmd_tree, nullptr, "Display directories as trees"},
    {"find", app_cmd_find, nullptr, "Search for files in a directory hierarchy"},
    {"sleep", app_cmd_sleep, nullptr, "Delay for a specified time"},
    {"crond", app_cmd_crond, nullptr, "Unix scheduler for automating tasks"},
    {"lua", app_cmd_lua, nullptr, "lua shell"},
    {nullptr, nullptr, nullptr, nullptr},
};
