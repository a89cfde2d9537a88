// The diagnostic call items the shell registers at start: ending the process
// on request, two crash tests, a thread-stack test and a test of every log level.
#include <cstdlib>

#include "liblog/log2.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/os/posix/os_thread.h"
#include "libsh/libsh_builtin.h"

namespace {

// The sizes the stack_over thread reports: the stack it is started with (so
// the line tells the truth) and the n_size figure beside it.
constexpr int kStackOverSize = 262144;
constexpr int kStackOverUsed = 221184;

int fvar_kill_func(libsh_ctx *session, int, char **) {
  PL_LOG(LOG_LV_WARN, "mish", "user req exit!!\n");
  session->flush(session->conn);
  // No exit hook; a failed standard output still ends with a failure.
  exit(libsh_out_status(0));
}

int fvar_null_func(libsh_ctx *session, int, char **) {
  PL_LOG(LOG_LV_WARN, "mish", "user req null=0 !!\n");
  session->flush(session->conn);
  pl_crash();  // SIGSEGV: the crash handler logs and ends the process with 254
}

void *panic_thread_proc(void *) {
  PL_LOG(LOG_LV_DBG, "mish", "==>\n");
  pl_crash();
}

int fvar_thread_panic_func(libsh_ctx *session, int, char **) {
  PL_LOG(LOG_LV_WARN, "mish", "test thread_panic\n");
  session->flush(session->conn);
  os_thread_exit(os_thread_init2("panic_thread", panic_thread_proc, nullptr, 0, nullptr));
  return 0;
}

void *stack_over_proc(void *) {
  PL_LOG(LOG_LV_DBG, "mish", "stack_size=%d n_size=%d\n", kStackOverSize, kStackOverUsed);
  PL_LOG(LOG_LV_DBG, "mish", "<==\n");
  return nullptr;
}

int fvar_stack_over_func(libsh_ctx *session, int, char **) {
  PL_LOG(LOG_LV_WARN, "mish", "stack_over pass!\n");
  session->flush(session->conn);
  os_thread_exit(os_thread_init2("stack_over", stack_over_proc, nullptr, kStackOverSize, nullptr));
  return 0;
}

int fvar_tlog_func(libsh_ctx *session, int, char **) {
  PL_LOG(LOG_LV_VERB, "mish", "log_verb\n");
  PL_LOG(LOG_LV_DBG, "mish", "log_debug\n");
  PL_LOG(LOG_LV_INFO, "mish", "log_info\n");
  PL_LOG(LOG_LV_NOTI, "mish", "log_notice\n");
  PL_LOG(LOG_LV_WARN, "mish", "log_warn\n");
  PL_LOG(LOG_LV_ERR, "mish", "log_error\n");
  PL_LOG(LOG_LV_CRIT | LOG_FLAG_NOEXIT, "mish", "log_crit2\n");
  session->flush(session->conn);
  return 0;
}

// Static records: they stay registered until the library stops.
fvar_t g_call_items[] = {
    {"kill", "Execute exit() to exit the process", fvar_kill_func},
    {"null", "null memory access exception", fvar_null_func},
    {"thread_except", "Thread exception handling test", fvar_thread_panic_func},
    {"stack_over", "Test thread stack exceeded limit", fvar_stack_over_func},
    {"tlog", "Test All log level output", fvar_tlog_func},
};

}  // namespace

int libsh_call_init() {
  for (fvar_t &item : g_call_items) libsh_fvar_add(&item);
  return 0;
}
