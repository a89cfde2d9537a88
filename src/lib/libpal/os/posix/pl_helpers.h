// Small helpers kept beside the platform start: a single key press, a line
// from the standard input, and paths beside the executable.
#pragma once
#include <cstddef>

// Waits for one key on the standard input with echo and line mode off (the
// terminal is restored); the key's byte, or -1 at end of input or on error.
int os_wait_key();
// A line (with its newline) of the C library's standard input; null at end.
char *os_stdin_gets(char *buf, size_t size);
// "<exe dir>/conf/<name>" when that conf directory exists, else
// "<exe dir>/<name>", into buf of 4096 bytes; buf, or null when the
// executable's directory is unknown.
char *os_conf_path(char *buf, const char *name);
// Makes the executable's directory the working directory; 0 or -1.
int os_chdir_exe_dir();
