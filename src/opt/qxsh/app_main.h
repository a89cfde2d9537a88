// The program's entry: the applet table and the callbacks that the
// application frame runs for this program.
//
// Uses: every library; nothing uses the program.
#pragma once
#include "libsh/libsh_cmd.h"

// The applets as shell commands, ended by a row whose name is null.
extern const libsh_cmd_t app_cmds[];

int app_opt_get(int argc, char **argv);
void app_pre_init_proc();
int app_conf_load_proc(const char *conf_path);
void app_exit_proc();
void app_sig_stop_handler(int signo);
int app_stop_server();
void app_applet_log_init(const char *name);
