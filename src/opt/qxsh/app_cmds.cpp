// The applet table: each row makes an applet available as a shell command
// and as the first argument of applet mode. Rows come with the applets.
#include "app_main.h"
#include "applets/coreutils/coreutils.h"
#include "applets/editors/editors.h"
#include "applets/libbb/libbb.h"

static int app_cmd_cat(libsh_ctx *, int argc, char **argv) { return applet_run(cat_main, "cat", argc, argv); }
static int app_cmd_od(libsh_ctx *, int argc, char **argv) { return applet_run(od_main, "od", argc, argv); }
static int app_cmd_awk(libsh_ctx *, int argc, char **argv) { return applet_run(awk_main, "awk", argc, argv); }
static int app_cmd_sort(libsh_ctx *, int argc, char **argv) { return applet_run(sort_main, "sort", argc, argv); }

const libsh_cmd_t app_cmds[] = {
    {"cat", app_cmd_cat, nullptr, "Concatenate and display files"},
    {"od", app_cmd_od, nullptr, "Dump files in octal and other formats"},
    {"sort", app_cmd_sort, nullptr, "Sort lines of text files"},
    {"awk", app_cmd_awk, nullptr, "Pattern scanning and processing language"},
    {nullptr, nullptr, nullptr, nullptr},
};
