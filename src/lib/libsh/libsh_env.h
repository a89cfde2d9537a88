// The shell's private environment: NAME=VALUE texts copied from the process
// environment at library start. It is the shell's own list; child processes,
// applets and the Lua host never see it.
#pragma once

// Copies the process environment (a failed copy logs and keeps the rest). 0.
int init_envv();
void free_envv();
// The entries, ended by null (null before init_envv).
char **libsh_envv();
// Index of the entry NAME=..., or the entry count when there is none.
int libsh_env_index(const char *name);
// The value after "=", or null.
const char *libsh_getenv(const char *name);
// Adds or replaces NAME=VALUE (a null value gives "NAME="); 0 or -1.
int libsh_setenv(const char *name, const char *value);
// Removes the entry of name, the later ones moving up (order kept); 0, or -1
// when there is none.
int libsh_unsetenv(const char *name);
// 0 when text is an assignment NAME=VALUE and it was stored, -1 otherwise.
// The name holds no blank, tab or "="; the value holds no "=" and may hold
// blanks; both have 1 to 255 characters.
int libsh_env_assign(const char *text);
