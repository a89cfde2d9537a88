// Running a command and collecting its output texts and status, with and
// without a shell, and the wrappers of the system shell.
#include "libpal/os/posix/os_system.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_proc.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_tools.h"
#include "liblog/log2.h"

// The capturing calls all end in os_system_capture, which starts the child, gathers its outputs
// and takes the result from os_pclose. os_system1 and the calls built on it use system() instead
// and collect no text. Texts handed back through out and err belong to the caller, who releases
// them with os_free, as os_system2_buf and os_system_dbg do.
int os_system_capture(const char *cmd, int mode, char **out, char **err) {
  // Cleared before the start, so that a child that could not be started leaves null texts and no
  // stale pointers.
  if (out) *out = nullptr;
  if (err) *err = nullptr;
  os_popen_t *p = mode == OS_SYSTEM_NO_SHELL ? os_popen_noshell(cmd, "r") : os_popen(cmd, "r");
  if (p == nullptr) return -1;
  // The outputs are drained before the wait, since a child blocked on a full pipe would not exit.
  os_popen_get_out_err(p, out, nullptr, err, nullptr);
  return os_pclose(p);
}

int os_system2_imp(const char *cmd, unsigned timeout_ms, char **out, char **err) {
  (void)timeout_ms;
  return os_system_capture(cmd, OS_SYSTEM_NO_SHELL, out, err);
}

int os_system_sh_capture(const char *cmd, unsigned timeout_ms, char **out, char **err) {
  (void)timeout_ms;
  return os_system_capture(cmd, OS_SYSTEM_SHELL, out, err);
}

int os_system2(const char *cmd, unsigned timeout_ms, char **out, char **err) {
  return os_system2_imp(cmd, timeout_ms, out, err);
}

int os_system2_buf(const char *cmd, unsigned timeout_ms, char *out, int *size, char *err) {
  char *o = nullptr, *e = nullptr;
  int rc = os_system2_imp(cmd, timeout_ms, out ? &o : nullptr, err ? &e : nullptr);
  if (out && size && *size > 0) {
    size_t n = o ? strlen(o) : 0;
    // With *size 10, a 25-byte output is cut to 9 bytes and *size stays 10; a 3-byte output sets
    // *size to 4. A null text counts as empty and sets it to 1.
    if (n > (size_t)*size - 1) n = (size_t)*size - 1;
    if (n) memcpy(out, o, n);
    out[n] = 0;
    *size = (int)n + 1;
  }
  if (err) {
    str_safecopy2(err, 4096, e ? e : "");
    str_trim(err);
  }
  os_free(o);
  os_free(e);
  return rc;
}

int os_system_dbg(const char *cmd, unsigned timeout_ms) {
  char *o = nullptr, *e = nullptr;
  int rc = os_system2_imp(cmd, timeout_ms, &o, &e);
  PL_LOG(LOG_LV_DBG, "pal", "cmd=[%s] ret=%d\n", cmd ? cmd : "", rc);
  PL_LOG(LOG_LV_DBG, "pal", "info=[%s]\n", o ? o : "");
  PL_LOG(LOG_LV_DBG, "pal", "err=[%s]\n", e ? e : "");
  os_free(o);
  os_free(e);
  return rc;
}

int os_system1(const char *cmd) {
  int rc = system(cmd);
  if (rc == -1) PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "system [%s] error: ", cmd ? cmd : "");
  return rc;
}

int os_system(const char *cmd) { return os_system1(cmd); }

int os_system_sh_imp(const char *cmd) {
  int rc = os_system1(cmd);
  // A negative result has no status to decode and passes through. Otherwise the raw status is
  // decoded: an exit code of 3 arrives here as 768.
  return rc < 0 ? rc : os_waitpid_status_2_eno(0, rc, cmd);
}

int os_system_sh(const char *cmd) { return os_system_sh_imp(cmd); }

int os_systemf(const char *fmt, ...) {
  char cmd[8192];
  va_list ap;
  va_start(ap, fmt);
  int n = str_vsprintf_s(cmd, sizeof cmd, fmt, ap);
  va_end(ap);
  if (n < 0 || (size_t)n >= sizeof cmd) {
    errno = E2BIG;  // a cut command is never run
    return -1;
  }
  return os_system_sh(cmd);
}
