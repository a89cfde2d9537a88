// The start shared by the piped children (through the shell or not): the
// record, its pipes, the fork and the child's descriptors and signals.
#pragma once
#include "libpal/os/posix/os_popen.h"

// False (errno EINVAL) unless cmd is given and mode is exactly "r" or "w".
bool os_popen_args_ok(const char *cmd, const char *mode);
// Starts a child whose standard output (mode "r") or input ("w") and whose
// standard error are pipes to the returned record (null, errno set, on
// failure). In the child, with only 0..2 open, SIGPIPE at its default and no
// signal blocked, exec(p, ctx) runs; what it returns (an errno) is the
// child's exit status. Between fork and exec the child may call only
// async-signal-safe functions, so exec must have all it needs prepared.
os_popen_t *os_popen_spawn(const char *cmd, const char *mode, int (*exec)(os_popen_t *p, void *ctx), void *ctx);
