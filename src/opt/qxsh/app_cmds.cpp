// The applet table: each row makes an applet available as a shell command
// and as the first argument of applet mode. Rows come with the applets.
#include "app_main.h"
#include "applets/coreutils/coreutils.h"
#include "applets/editors/editors.h"
#include "applets/findutils/findutils.h"
#include "applets/libbb/libbb.h"

static int app_cmd_cat(libsh_ctx *, int argc, char **argv) { return applet_run(cat_main, "cat", argc, argv); }
static int app_cmd_od(libsh_ctx *, int argc, char **argv) { return applet_run(od_main, "od", argc, argv); }
static int app_cmd_sort(libsh_ctx *, int argc, char **argv) { return applet_run(sort_main, "sort", argc, argv); }
static int app_cmd_sed(libsh_ctx *, int argc, char **argv) { return applet_run(sed_main, "sed", argc, argv); }
static int app_cmd_grep(libsh_ctx *, int argc, char **argv) { return applet_run(grep_main, "grep", argc, argv); }

const libsh_cmd_t app_cmds[] = {
    {"cat", app_cmd_cat, nullptr, "Concatenate and display files"},
    {"od", app_cmd_od, nullptr, "Dump files in octal and other formats"},
    {"sort", app_cmd_sort, nullptr, "Sort lines of text files"},
    {"sed", app_cmd_sed, nullptr, "Stream editor for filtering and transforming text"},
    {"grep", app_cmd_grep, nullptr, "Search for patterns in files"},
    {nullptr, nullptr, nullptr, nullptr},
};
