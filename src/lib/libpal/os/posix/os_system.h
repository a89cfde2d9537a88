// Running a command and collecting its output texts and exit status, and
// the system shell wrappers.
#pragma once
#include <cstddef>

enum { OS_SYSTEM_SHELL = 1, OS_SYSTEM_NO_SHELL = 2 };

// Runs cmd (mode 1 through "/bin/sh -c", 2 split into an argument vector),
// collects its standard output and error to their ends at the same time
// (each a new text when its pointer is given, null when nothing came, else
// discarded), waits up to 1000 ms for the exit. The decoded status, or -1
// when the child could not be started or did not end in time.
int os_system_capture(const char *cmd, int mode, char **out, char **err);
// The time-outs are accepted and not used: the wait after the outputs end
// is always 1000 ms.
int os_system2_imp(const char *cmd, unsigned timeout_ms, char **out, char **err);
int os_system_sh_capture(const char *cmd, unsigned timeout_ms, char **out, char **err);
int os_system2(const char *cmd, unsigned timeout_ms, char **out, char **err);
// Into caller buffers: at most *size - 1 output bytes and a NUL, *size set
// to the copied length plus one; the error text (trimmed) into err, 4096
// bytes. Either buffer may be null.
int os_system2_buf(const char *cmd, unsigned timeout_ms, char *out, int *size, char *err);
// os_system2_imp with the command, output and error logged at level dbg.
int os_system_dbg(const char *cmd, unsigned timeout_ms);

// The raw status of the system's system(); -1 is logged.
int os_system1(const char *cmd);
int os_system(const char *cmd);
// os_system1 with its status decoded (exit code, or signal number).
int os_system_sh_imp(const char *cmd);
int os_system_sh(const char *cmd);
// Formats into 8192 bytes and runs that; a command that does not fit runs
// nothing and gives -1 (E2BIG).
int os_systemf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
