// Platform layer start and stop: pl_init and pl_exit each act once per
// start/stop pair; os_exit stops the layer and ends the process.
//
// The platform layer (src/lib/libpal) is the bottom of the program: it uses
// the system and, to report, only the log call of liblog/log2.h; the start-up
// frame (libpal/tframe) starts the logger through the same header
// (tests/lint/layers.txt holds who may use whom).
// Platform calls: only the files of os/posix include the system's headers and
// test the platform; everything else calls the os_ functions (the few
// exceptions, with their reasons: tests/lint/posix_includes.txt).
// The pl_/os_ split in os/posix: os_<service> files wrap one system service
// each (files, directories, descriptors, processes, threads, clocks, the
// terminal); pl_<concern> files hold what the layer does for the process as
// a whole (start and stop, signal handlers, limits, host facts, the helpers
// beside the start). Functions the program calls are named os_ whichever
// file holds them; pl_ names are the start and stop and the thin 0/-1 path
// wrappers (pl_mkdir, pl_rename ...).
// Errors: a platform function logs what failed (tag "pal", with the system's
// error text) and returns -1 or null with errno set (a thin wrapper of one
// system call only sets errno); it never ends the process (os_exit and the
// crash handler aside) and never writes to the user.
// Unit tests: tests/unit/pal_<part>/ (pal_fs, pal_file, pal_init, ...), with
// the shared fixtures of tests/unit/common/.
#pragma once
#include <cstdint>

int pl_init();  // 0
int pl_exit();  // 0
// Fills the host facts of g_app (called by pl_init).
void pl_host_info_init();
// The host id of the host facts, read on first use (0 when no interface qualifies).
uint64_t pl_host_id();
[[noreturn]] void os_exit(int status);
