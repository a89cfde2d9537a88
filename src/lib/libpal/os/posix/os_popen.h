// A child process started through the OS shell with its standard output (or
// input) and its standard error on pipes, and the decoding of its exit status.
#pragma once
#include <cstddef>

struct os_popen_t {
  char *cmd;   // owned copy of the command text
  int pid;
  int fd;      // parent's end of the output pipe (mode "r") or the input pipe ("w")
  int efd;     // parent's end of the error pipe, always read
  int exited;  // the exit status has been collected
  int result;  // the decoded exit status
};

// Runs cmd through "/bin/sh" "-c"; mode is exactly "r" or "w" (else EINVAL).
os_popen_t *os_popen(const char *cmd, const char *mode);
// Reads the output pipe (mode "r") and the error pipe to their ends at the
// same time, so a child that fills one pipe never stalls. Each text is a new
// NUL-terminated allocation (null when nothing came) with its length.
int os_popen_get_out_err(os_popen_t *p, char **out, size_t *out_len, char **err, size_t *err_len);
// 0 while the child runs, its decoded status once ended, -1 on error.
int os_perrno_get(os_popen_t *p);
// The decoded status, waiting up to timeout_ms; -1 on time-out or error.
int os_perrno_wait(os_popen_t *p, unsigned timeout_ms);
// Closes both pipes, waits up to 1000 ms, frees p; returns the decoded
// status, or -1 when the child has not ended (it is left running).
int os_pclose(os_popen_t *p);
int os_waitpid_status_2_eno(int pid, int status, const char *cmd);
