// The applet table: each row makes an applet available as a shell command
// and as the first argument of applet mode. Rows come with the applets.
#include "app_main.h"
#include "applets/coreutils/coreutils.h"
#include "applets/fileutils/fileutils.h"
#include "applets/libbb/libbb.h"

static int app_cmd_cat(libsh_ctx *, int argc, char **argv) { return applet_run(cat_main, "cat", argc, argv); }
static int app_cmd_cp(libsh_ctx *, int argc, char **argv) { return applet_run(cp_main, "cp", argc, argv); }
static int app_cmd_mv(libsh_ctx *, int argc, char **argv) { return applet_run(mv_main, "mv", argc, argv); }
static int app_cmd_rm(libsh_ctx *, int argc, char **argv) { return applet_run(rm_main, "rm", argc, argv); }
static int app_cmd_rmdir(libsh_ctx *, int argc, char **argv) { return applet_run(rmdir_main, "rmdir", argc, argv); }
static int app_cmd_ln(libsh_ctx *, int argc, char **argv) { return applet_run(ln_main, "ln", argc, argv); }
static int app_cmd_link(libsh_ctx *, int argc, char **argv) { return applet_run(link_main, "link", argc, argv); }
static int app_cmd_od(libsh_ctx *, int argc, char **argv) { return applet_run(od_main, "od", argc, argv); }
static int app_cmd_sort(libsh_ctx *, int argc, char **argv) { return applet_run(sort_main, "sort", argc, argv); }

const libsh_cmd_t app_cmds[] = {
    {"cat", app_cmd_cat, nullptr, "Concatenate and display files"},
    {"cp", app_cmd_cp, nullptr, "Copy files and directories"},
    {"mv", app_cmd_mv, nullptr, "Move (rename) files"},
    {"rm", app_cmd_rm, nullptr, "Remove files"},
    {"rmdir", app_cmd_rmdir, nullptr, "Remove empty directories"},
    {"ln", app_cmd_ln, nullptr, "Create hard and symbolic links"},
    {"link", app_cmd_link, nullptr, "Create a hard link"},
    {"od", app_cmd_od, nullptr, "Dump files in octal and other formats"},
    {"sort", app_cmd_sort, nullptr, "Sort lines of text files"},
    {nullptr, nullptr, nullptr, nullptr},
};
