// The applets' frame: the runner with its return point, the process-wide run
// state, the message channel, usage texts and the "libbb" arena hooks.
//
// Uses: the platform layer (libpal) and the log call of liblog/log2.h; applets
// may call the system directly (tests/lint/posix_includes.txt lists where).
// Errors: an applet reports through the bb_error_msg / bb_perror_msg family
// and ends with the bb_die / bb_perror_die family (back to the runner's return
// point, status 1 unless the applet set its own), never with exit().
// Unit tests: tests/unit/applets_libbb/ for this library, tests/unit/applets_<name>/
// for an applet's pieces, tests/cli/<name>.toml for the applet as a program.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "libpal/memory/lbuf.h"

// ---- process-wide run state (one run at a time, no lock) ----

// Returned by the runner when the applet dies. Every run starts with 1, so a
// fatal or usage error never reports success; applets with their own failure
// status set it first (sort, cmp, grep 2; sed 4). A help request sets 0.
extern uint8_t bb_exit_code;
// The running (or last run) applet's name, the prefix of every message.
extern const char *bb_applet_name;
// Called by bb_die before it returns to the runner; never reset.
extern void (*bb_die_hook)();
// Bit 0: messages also go to descriptor 2 (they are always logged).
extern uint8_t bb_log_mode;
extern const char *bb_msg_eol;
// The applets' arena "libbb": every support-library allocation comes from it.
// It is emptied after every top-level run and after a pipeline.
extern lbuf_t *bb_lbuf;

using bb_main_fn = int (*)(int argc, char **argv);
using bb_nohelp_fn = int (*)(void *arg1, void *arg2);

// Runs one applet: exit code 1, the name set, "--help" or "-h" as argv[1]
// prints the usage (status 0), then main's result unchanged; a death returns
// bb_exit_code. A failed C++ allocation is reported as "out of memory".
int applet_run(bb_main_fn main, const char *name, int argc, char **argv);
// The same frame without the help check and without touching bb_exit_code;
// a death returns 255. For the string-in, string-out entries of awk and sed.
int applet_run_nohelp(bb_nohelp_fn fn, const char *name, void *arg1, void *arg2);

// Returns to the runner (through bb_die_hook first). Destructors of the
// applet's C++ objects run on the way; nothing else is freed or closed by
// the applet, but the run's end empties the arena, closes the descriptors it
// left open and puts the standard streams back. The way back is an
// exception: never die inside a callback that C library code runs (a qsort
// comparator); note the error there and die after the call returns.
[[noreturn]] void bb_die();
[[noreturn]] void bb_show_usage();
[[noreturn]] void bb_flush_stdout_and_exit(int code);
[[noreturn]] void bb_flush_stdout_and_exit_ok();
void bb_flush_all();

// ---- messages: "applet: text[: error text]" on descriptor 2 and in the log ----
void bb_verror_msg(const char *fmt, va_list args, const char *errtext) __attribute__((format(printf, 1, 0)));
void bb_error_msg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void bb_error_msg_and_die(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void bb_simple_error_msg(const char *text);
[[noreturn]] void bb_simple_error_msg_and_die(const char *text);
// The error text of errno is appended when errno is not 0.
void bb_perror_msg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void bb_perror_msg_and_die(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void bb_simple_perror_msg(const char *text);
[[noreturn]] void bb_simple_perror_msg_and_die(const char *text);
[[noreturn]] void bb_die_oom();

// ---- usage texts: rows sorted by name, ended by a row whose name is null ----
struct bb_usage_t {
  const char *name;
  const char *trivial;
  const char *full;
  const char *example;
};
extern const bb_usage_t bb_usage_table[];

// ---- the arena and its hooks (all return 0) ----
int bb_lbuf_init();
int bb_lbuf_exit();
// Frees every allocation and forgets every record that points into the
// arena (the text ring, the name caches and the reset hooks' records).
void bb_lbuf_reset();
// Records that point into the arena register here to be forgotten with it.
int bb_lbuf_on_reset(void (*fn)());
int applets_init();
int applets_exit();
int libbb_init();
int libbb_exit();
int applets_system3_before();
int applets_system3_after();

// ---- per-run scratch area ----
enum { BB_SCRATCH_SIZE = 4096 };
alignas(16) extern char bb_applet_scratch[BB_SCRATCH_SIZE];
void bb_applet_scratch_reset();
