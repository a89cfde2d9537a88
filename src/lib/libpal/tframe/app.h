// The application frame: the program's descriptor g_app, its option block
// g_app_opt, and the fixed start-up and shutdown sequence around them.
#pragma once
#include <cstdint>

enum { APP_CMDLINE_SIZE = 4096, APP_HOSTNAME_SIZE = 128, APP_BANNER_SIZE = 256 };

// One instance, g_app: zero at start, identity and callbacks filled by the
// program's entry before app_init, host facts filled by the platform start.
struct app_t {
  const char *app_name;      // required
  const char *app_ver;       // required
  const char *app_ver_date;  // required
  const char *app_desc;      // required: the program's title
  const char *app_notice;    // one line printed under the banner, or null
  char cmdline[APP_CMDLINE_SIZE];  // the arguments joined into one command line

  // Host facts.
  const char *os_name;  // "freebsd"
  const char *arch;     // "x86"
  uint64_t host_id;
  uint64_t boot_time;       // always 0 here
  uint64_t start_ms;        // monotonic milliseconds at library start
  char hostname[APP_HOSTNAME_SIZE];
  int64_t start_time;       // wall-clock seconds at library start
  uint16_t app_id;
  uint8_t os_id;            // 5
  uint8_t arch_id;          // 2
  uint32_t version;         // numeric version

  const char *app_conf_file;  // default configuration file name
  int stop_flag;              // set to 1 by the program's stop function
  int sig_exit;               // 1 once the host facts are filled: a stop
                              // signal without user_stop_proc ends with 253

  int (*opt_proc)(int argc, char **argv);       // option parser; may end the process
  int (*conf_load_proc)(const char *conf_path); // called once the configuration path is known
  void (*pre_run_proc)();                       // last step of the second stage, or null
  int (*init_check_proc)();                     // negative result ends the process with 1
  void (*user_stop_proc)(int signo);            // stop callback for SIGINT, SIGQUIT, SIGTERM
  void (*pre_init_proc)();                      // first callback of app_init
  void (*exit_proc)();                          // run once by app_exit
};

// One instance, g_app_opt, filled by the program's option parser. Its texts
// are heap copies (os_malloc) owned by the block; app_exit frees and zeroes it.
struct app_opt_t {
  char *conf_file;     // -c path; the second stage fills it when empty
  char *log_level;     // level name applied after the defaults
  char *log_file;      // path of the logger's file output
  int root_required;   // warn when the process is not root
  int banner_cmdline;  // also log the command line and OS facts with the banner
  int banner_log;      // log the banner line
  int chdir_exe_dir;   // make the executable's directory the working directory
};

extern app_t g_app;
extern app_opt_t g_app_opt;

// First stage: platform start, thread name, start facts in the environment,
// pre-initialisation, command line, option parser, then app_opt_set. 0.
int app_init(int argc, char **argv);
// Second stage: directory, log defaults, configuration, banner. 0.
int app_opt_set();
// Prints the banner line (and the notice line) on the standard error.
void app_baner();
// Last stage; safe to call more than once. 0.
int app_exit();
