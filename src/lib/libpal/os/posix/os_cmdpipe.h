// Commands run through "/bin/sh -c" for interpreters: one pipe to the
// command's standard input or from its standard output, the standard error
// inherited, and a wait without time limit that returns the raw status.
#pragma once
#include <cstddef>
#include <sys/types.h>

// Starts cmd with the parent's end of a pipe in *fd: write 1 feeds the
// command's standard input, write 0 reads its standard output. Every other
// descriptor above 2 is closed in the child. The child's pid, or -1 (errno).
// SIGCHLD stays blocked while a started command has not been waited for, so
// that no handler reaps it first.
int os_cmdpipe_open(const char *cmd, int write, int *fd);
// Runs cmd with the parent's standard descriptors; the raw wait status, or -1.
int os_cmdpipe_system(const char *cmd);
// Waits for pid without a time limit; the raw wait status, or -1.
int os_cmdpipe_wait(int pid);
// The exit code, or 256 plus the signal number for a command killed by one.
int os_cmdpipe_status(int raw);
