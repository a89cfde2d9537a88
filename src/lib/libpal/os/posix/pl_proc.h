// Process-id services. Only os_getpid is implemented on this platform; the
// others log "noimpl" and report failure (0 for the boolean and count forms).
#pragma once
#include <cstddef>

struct array_t;

int os_getpid();
int os_pid_exist(int pid);                            // 0
array_t *os_pidof(const char *name);                  // none: no array of pids
int os_pid_name(int pid, char *buf, size_t size);     // -1
int os_get_cmdline(int pid, char *buf, size_t size);  // -1
int os_kill(int pid);                                 // 0: never a success
int os_shutdown(int how);                             // -1: 0 halt, 1 power off, 2 reboot
