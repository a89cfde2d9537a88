// The shell session over a named pipe: a server of the given name whose
// client sends command lines and reads the answers, each ended by a NUL.
#include <atomic>

#include "liblog/log2.h"
#include "libpal/os/posix/os_npipe.h"
#include "libsh/libsh_loop.h"

// The server of the session in progress, for libsh_pipe_exit on another thread.
static std::atomic<os_name_pipe_srv_t *> g_pipe_srv{nullptr};

int libsh_pipe_loop(const char *name) {
  os_name_pipe_srv_t *srv = os_name_pipe_srv_open(name ? name : "");
  if (srv == nullptr) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "mish", "os_name_pipe_srv_open [%s] error: ", name ? name : "");
    return -1;
  }
  PL_LOG(LOG_LV_VERB, "mish", "==>\n");
  g_pipe_srv.store(srv);
  libsh_loop(PIPE_MODE, srv);  // waits for a client, runs until it leaves or quits
  g_pipe_srv.store(nullptr);
  os_name_pipe_srv_close(srv);
  PL_LOG(LOG_LV_VERB, "mish", "<==\n");
  return 0;
}

// Stopping a pending server has no means on this system: the kill does
// nothing and the session goes on.
int libsh_pipe_exit() {
  os_name_pipe_srv_t *srv = g_pipe_srv.load();
  return srv ? os_name_pipe_srv_kill(srv) : 0;
}
