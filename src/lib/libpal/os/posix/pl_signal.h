// Stop and crash signals: SIGTERM, SIGQUIT and SIGINT end the process through
// the program's stop callback (else with 253); SIGSEGV, SIGBUS, SIGILL,
// SIGFPE and SIGABRT log a crash report and end the process with 254.
#pragma once

// Called by the crash handler after its report; none in this program.
extern void (*g_pl_crash_proc)(int signo);

// Installs the handler for the eight signals, on an alternate signal stack
// so that a stack overflow still reaches it.
void os_panic_init();
// Keeps a core-dump directory and enables core dumps (root only); 0 or -1.
int os_painc_set_dump_dir(const char *dir, const char *prog);
// Core-size limit, soft and hard, raised to unlimited; 0 or -1.
int os_panic_init_core_dump();
// The handler itself, exposed for the tests that drive it directly.
void panic_handler(int signo);
