// The applet table: each row makes an applet available as a shell command
// and as the first argument of applet mode. Rows come with the applets.
#include "app_main.h"
#include "applets/coreutils/coreutils.h"
#include "applets/libbb/libbb.h"

static int app_cmd_cat(libsh_ctx *, int argc, char **argv) { return applet_run(cat_main, "cat", argc, argv); }
static int app_cmd_od(libsh_ctx *, int argc, char **argv) { return applet_run(od_main, "od", argc, argv); }
static int app_cmd_cut(libsh_ctx *, int argc, char **argv) { return applet_run(cut_main, "cut", argc, argv); }
static int app_cmd_split(libsh_ctx *, int argc, char **argv) { return applet_run(split_main, "split", argc, argv); }
static int app_cmd_tr(libsh_ctx *, int argc, char **argv) { return applet_run(tr_main, "tr", argc, argv); }
static int app_cmd_sort(libsh_ctx *, int argc, char **argv) { return applet_run(sort_main, "sort", argc, argv); }
static int app_cmd_uniq(libsh_ctx *, int argc, char **argv) { return applet_run(uniq_main, "uniq", argc, argv); }
static int app_cmd_sleep(libsh_ctx *, int argc, char **argv) { return applet_run(sleep_main, "sleep", argc, argv); }

const libsh_cmd_t app_cmds[] = {
    {"cat", app_cmd_cat, nullptr, "Concatenate and display files"},
    {"od", app_cmd_od, nullptr, "Dump files in octal and other formats"},
    {"cut", app_cmd_cut, nullptr, "cut selects parts of lines."},
    {"split", app_cmd_split, nullptr, "Split a file into pieces"},
    {"tr", app_cmd_tr, nullptr, "Translate or delete characters"},
    {"sort", app_cmd_sort, nullptr, "Sort lines of text files"},
    {"uniq", app_cmd_uniq, nullptr, "Report or omit repeated lines"},
    {"sleep", app_cmd_sleep, nullptr, "Delay for a specified time"},
    {nullptr, nullptr, nullptr, nullptr},
};
