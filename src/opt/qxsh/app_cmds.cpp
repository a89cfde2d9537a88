// The applet table: each row makes an applet available as a shell command
// and as the first argument of applet mode. Rows come with the applets.
#include "app_main.h"
#include "applets/libbb/libbb.h"

int sort_main(int argc, char **argv);

static int app_cmd_sort(libsh_ctx *, int argc, char **argv) { return applet_run(sort_main, "sort", argc, argv); }

const libsh_cmd_t app_cmds[] = {
    {"sort", app_cmd_sort, nullptr, "Sort lines of text files"},
    {nullptr, nullptr, nullptr, nullptr},
};
