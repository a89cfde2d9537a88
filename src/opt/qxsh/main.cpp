// Process entry of qxsh: fills the application descriptor, then runs the
// frame's start, the interactive session and the frame's exit.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app_main.h"
#include "libbsv/bsv.h"
#include "libbsvf/bsvf.h"
#include "libpal/os/posix/os_env.h"
#include "libpal/tframe/app.h"
#include "liblog/log2.h"
#include "libsh/libsh_loop.h"

// A standard descriptor that the caller left closed is opened on the null
// device before anything else opens a file: otherwise the log file or the
// configuration would take its number, and the session would read its
// commands from the log file or write its output into it.
static void std_fds_hold() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int nd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (nd >= 0 && nd != fd) {
      dup2(nd, fd);
      close(nd);
    }
  }
}

int main(int argc, char **argv) {
  std_fds_hold();
  g_app.app_name = "qxsh";
  g_app.app_ver = "1.0.2.0";
  g_app.version = 0x1000200;
  g_app.app_ver_date = "2025-7-12";
  g_app.app_desc = "QOXEL Shell Tool";
  g_app.app_notice = "Options: qxsh -h. Commands: type help at the prompt.";
  g_app.app_conf_file = "qxsh.ini";
  g_app.opt_proc = app_opt_get;
  g_app.conf_load_proc = app_conf_load_proc;
  g_app.user_stop_proc = app_sig_stop_handler;
  g_app.pre_init_proc = app_pre_init_proc;
  g_app.exit_proc = app_exit_proc;
  g_app_opt.root_required = 0;
  g_app_opt.banner_cmdline = 0;
  g_app_opt.banner_log = 1;
  g_app_opt.chdir_exe_dir = 1;

  bsv_log_attach();  // binary log records, their readers and the sender
  bsvf_log_attach();  // pcap log files
  if (os_getenv_int("QX_SH_DBG") == 0) {
    int off = 0;
    log2_ioctl(nullptr, LOG_CTL_SHELL_ON, &off, sizeof off);  // no log lines on the console
  }
  app_init(argc, argv);
  libsh_run();
  int status = libsh_out_status(0);
  app_exit();
  return status;
}
