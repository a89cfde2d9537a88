// The applet table: each row makes an applet available as a shell command
// and as the first argument of applet mode. Rows come with the applets.
#include "app_main.h"

const libsh_cmd_t app_cmds[] = {
    {nullptr, nullptr, nullptr, nullptr},
};
