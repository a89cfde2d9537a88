// A re-entrant option scanner: the permuting short and long option scan of
// the classic C library getopt, with its whole state in a caller-owned record.
#pragma once
#include <getopt.h>  // struct option, no_argument, required_argument, optional_argument

// Scan ordering, chosen at the first call of a scan.
enum : int {
  PL_GETOPT_PERMUTE = 0,        // non-options move to the end (the default)
  PL_GETOPT_REQUIRE_ORDER = 1,  // the scan stops at the first non-option ("+", POSIXLY_CORRECT)
  PL_GETOPT_RETURN_IN_ORDER = 2 // non-options come back as option 1 ("-")
};

// The scan state; reset it with pl_getopt_init to start a new scan. The
// argument vector is permuted in place unless the ordering keeps it.
struct pl_getopt_t {
  char *optarg;      // argument of the last option found, or null
  int optind;        // index of the next argument to scan; starts at 1
  int opterr;        // non-zero: errors are written to the standard error
  int optopt;        // the option character of the last error; starts at '?'
  int initialized;   // set on the first call of a scan
  int posixly_correct;
  int first_nonopt;  // the non-options skipped so far: [first_nonopt, last_nonopt)
  int last_nonopt;
  char *nextchar;    // position inside a group of short options, or null
  int ordering;
};

void pl_getopt_init(pl_getopt_t *state);
pl_getopt_t *pl_getopt_new();  // null when memory runs out
void pl_getopt_free(pl_getopt_t *state);

// The next option character; '?' for an unknown option or a missing argument
// (':' for the latter when the option string starts with ':', which also
// silences the messages); -1 at the end, optind then indexes the first
// non-option. Short options only.
int pl_getopt_r(pl_getopt_t *state, int argc, char **argv, const char *optstring);
// The same with long options "--name", "--name=value", "--name value" and
// unambiguous prefixes (an exact match wins); *longindex (when given) gets
// the index of the long option found. A long option with a flag stores its
// value there and gives 0.
int pl_getopt_long_r(pl_getopt_t *state, int argc, char **argv, const char *optstring,
                     const struct option *longopts, int *longindex);
// Long options may also start with a single '-'.
int pl_getopt_long_only_r(pl_getopt_t *state, int argc, char **argv, const char *optstring,
                          const struct option *longopts, int *longindex);
