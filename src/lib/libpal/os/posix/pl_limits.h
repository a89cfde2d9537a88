// Process settings made at platform start: resource limits raised as far as
// allowed, the file-creation mask, and SIGPIPE ignored for sockets and pipes.
#pragma once

// Raises one resource limit (RLIMIT_...): unlimited when allowed, else the
// soft limit up to the hard one; 0 or -1 (logged).
int os_ulimit(int resource);
// Open files and file size raised, file-creation mask 022.
void os_limits_init();
// SIGPIPE ignored, so a write to a closed peer fails with EPIPE; true.
bool os_socket_init_env();
void os_socket_exit_env();
