// The thread-name registry: a readable name per thread id for log lines.
// Its lock is static, so it survives being shut down and threads outliving it.
#pragma once
#include <cstddef>

// Creates the registry once; 0, or -1 when creation failed (later calls then
// fail at once until os_thread_name_exit resets it).
int os_thread_name_init();
// Names the calling thread "<name>_<4 hex digits>" (a CRC-16 of the current
// time), replacing an earlier name; 0 or -1. Creates the registry when needed.
int os_thread_name_set(const char *name);
// Writes "<name>_<tid>", or "<tid>" for a thread without a name; returns buf.
char *os_thread_name_get(char *buf, size_t size);
// Removes the calling thread's name.
void os_thread_name_del();
// Frees the registry; a second call, or a call before init, does nothing.
void os_thread_name_exit();
