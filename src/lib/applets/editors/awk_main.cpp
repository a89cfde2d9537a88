// The awk applet: the special variables, the command line (-F -v -f -E -W),
// the record loop and the end of a run with its END rules and pipe closing.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <getopt.h>
#include <pthread.h>
#include <unistd.h>

#include "applets/editors/awk_int.h"
#include "applets/editors/editors.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"

// Runs awk from the command line to the exit code. awk_main creates the state, has awk_init_vars
// fill it, parses the program from options or the first operand, builds ARGV and then executes
// BEGIN, the record loop and END. Every normal run ends in awk_exit, which throws awk_exit_unwind;
// awk_main catches it and returns its code. The state is released by a guard, whichever way the
// function is left.
extern char **environ;

namespace {

// The position of each name is its index in st->intvar, so the order must agree with the constants
// such as FS and NF.
const char *const kNames[NUM_INTVAR] = {"CONVFMT", "OFMT", "FS",    "OFS", "ORS", "RS",         "RT",
                                        "FILENAME", "SUBSEP", "$0", "ARGIND", "ARGC", "ARGV", "ERRNO",
                                        "FNR",     "NR",    "NF",  "IGNORECASE", "ENVIRON"};
// Covers the string variables, indexes 0 to 9. A null leaves RT, FILENAME and $0 without a first
// value.
const char *const kValues[NUM_INTVAR] = {"%.6g", "%.6g", " ", " ", "\n", "\n", nullptr, nullptr, "\034", nullptr};
constexpr bool is_special(int i) { return i == FS || i == RS || i == F0 || i == NF || i == IGNORECASE; }

inline void incr(awk_state_t *st, awk_var_t *v) {
  // Fast path for the counters: a plain number is raised in place, and its cached string is
  // dropped because it shows the old value. If the program stored a string in NR, the general
  // setter converts it.
  if ((v->flags & (VF_NUMBER | VF_SPECIAL | VF_FIXED)) == VF_NUMBER) {
    v->d += 1;
    v->flags &= ~VF_CACHED;
  } else {
    awk_setvar_i(st, v, awk_getvar_i(st, v) + 1);
  }
}

}  // namespace

void awk_init_vars(awk_state_t *st) {
  setlocale(LC_NUMERIC, "C");
  st->vhash = awk_hash_init(st);
  st->fnhash = awk_hash_init(st);
  st->fdhash = awk_hash_init(st);
  for (int i = 0; i < NUM_INTVAR; i++) {
    awk_var_t *v = &awk_hash_find(st, st->vhash, kNames[i], strlen(kNames[i]))->v;
    st->intvar[i] = v;
    if (i < 10 && kValues[i] != nullptr) awk_setvar_s(st, v, kValues[i], strlen(kValues[i]));
    else if (i >= 10) awk_setvar_i(st, v, 0);
    else v->flags |= VF_ASSIGNED;
    // Flagged only after the first value is stored; the splitters for FS and RS are made directly
    // below.
    if (is_special(i)) v->flags |= VF_SPECIAL;
  }
  awk_split_make(st, &st->fsplitter, " ", 1);
  awk_split_make(st, &st->rsplitter, "\n", 1);
  awk_hash_t *env = awk_hash_of(st, st->intvar[ENVIRON]);
  for (char **e = environ; e && *e; e++) {
    const char *eq = strchr(*e, '=');
    if (eq == nullptr) continue;
    awk_var_t *v = &awk_hash_find(st, env, *e, (size_t)(eq - *e))->v;
    awk_setvar_u(st, v, eq + 1, strlen(eq + 1));
  }
  // Makes ARGV an array now. Operands start at 1 because element 0 holds the program name.
  awk_hash_of(st, st->intvar[ARGV]);
  st->next_arg = 1;
  // the generator is seeded from the clock; srand() still reports 1 first
  srand((unsigned)time(nullptr) ^ (unsigned)getpid());
  // Nesting stops with an error well before the thread's stack runs out.
  char here;
  // The address of a local marks where nesting depth is measured from.
  st->stack_base = &here;
  size_t budget = 2u << 20;
  // A thread's stack never moves, so its bounds are read once per thread:
  // reading them costs several system calls, which would dominate short runs.
  struct stack_bounds {
    bool known;
    char *lo;
    size_t size;
  };
  static thread_local stack_bounds bounds{false, nullptr, 0};
  if (!bounds.known) {
    // Set before the query, so a failed one is not repeated either and the 2 MiB default stays in
    // use.
    bounds.known = true;
    pthread_attr_t at;
    if (pthread_getattr_np(pthread_self(), &at) == 0) {
      void *lo = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&at, &lo, &size) == 0 && lo != nullptr) {
        bounds.lo = static_cast<char *>(lo);
        bounds.size = size;
      }
      pthread_attr_destroy(&at);
    }
  }
  if (bounds.lo != nullptr) {
    size_t left = (size_t)(&here - bounds.lo);
    // The stack grows down, so left is the room below this frame; a value beyond the stack's size
    // means another stack, and the default holds. With 8192 KiB left the budget is 7808 KiB, with
    // 300 KiB it is 150 KiB.
    if (left < bounds.size + 1) budget = left > (512u << 10) ? left - (384u << 10) : left / 2;
  }
  st->stack_budget = budget;
}

void awk_record_loop(awk_state_t *st, bool single_input) {
  // Without main or END rules the input is not touched. END alone still needs it read, for NR and
  // the last $0.
  if (st->main_first == nullptr && st->end_first == nullptr) return;
  st->nextrec = 0;
  awk_var_t *f0 = st->intvar[F0], *nr = st->intvar[NR], *fnr = st->intvar[FNR];
  for (;;) {
    // getline in BEGIN may have opened the input already, and then reading goes on from there.
    if (!st->iF.is_open && !awk_next_input_file(st)) break;
    st->nextfile = 0;
    awk_setvar_i(st, fnr, 0);
    int r;
    while ((r = awk_getrec(st, &st->iF, f0)) > 0) {
      st->nextrec = 0;
      incr(st, nr);
      incr(st, fnr);
      awk_exec(st, st->main_first);
      if (st->nextfile) break;
    }
    st->nextrec = 0;
    // awk_getrec has put the cause in ERRNO, from which the message is made.
    if (r < 0) syntax_error(st, strerror(awk_toint(awk_getvar_i(st, st->intvar[ERRNO]))));
    if (single_input) break;
    if (!awk_next_input_file(st)) break;
  }
}

void awk_exit(awk_state_t *st) {
  // The flag is set before END runs, so a call made from within END does not start it again.
  if (!st->exiting) {
    st->exiting = 1;
    st->nextrec = 0;
    awk_exec(st, st->end_first);
  }
  awk_close_all(st);
  throw awk_exit_unwind{st->exitcode};
}

namespace {

// Releases a run's state (its files and pipes first) however the run ends.
struct state_guard {
  awk_state_t *st;
  ~state_guard() {
    if (st == nullptr) return;
    // Files and pipes must go first, as closing them uses the state.
    awk_close_all(st);
    awk_state_free(st);
  }
};

char *read_program(const char *file) {
  int fd = bb_xopen_stdin(file);
  size_t max = 0;
  char *text = static_cast<char *>(bb_xmalloc_read(fd, &max));
  // Descriptor 0 stays open, since the program may have come from standard input.
  if (fd != 0) close(fd);
  if (text == nullptr) bb_perror_msg_and_die("read error from '%s'", file);
  return text;
}

}  // namespace

int awk_main(int argc, char **argv) {
  awk_state_t *st = awk_state_new(nullptr);
  if (st == nullptr) bb_die_oom();
  state_guard guard{st};
  awk_init_vars(st);
  bool have_program = false;
  // Zero makes getopt start afresh, which matters if the applet runs more than once in a process.
  optind = 0;
  int c;
  // The leading '+' stops at the first operand, so options after the program text are left for
  // ARGV.
  while ((c = getopt(argc, argv, "+F:v:f:e:E:W:")) > 0) {
    switch (c) {
      case 'F': {
        char *v = awk_strndup(st, optarg, strlen(optarg));
        // Decodes escapes, so -F '\t' sets FS to a tab.
        size_t l = awk_unescape(v);
        awk_setvar_s(st, st->intvar[FS], v, l);
        awk_free(st, v);
        break;
      }
      case 'v':
        if (!awk_is_assignment(optarg)) bb_show_usage();
        awk_assign_arg(st, optarg, true);
        break;
      case 'f':
      case 'E': {
        char *text = read_program(optarg);
        st->source_kind = c == 'f' ? 1 : 2;
        st->progname = awk_strndup(st, optarg, strlen(optarg));
        awk_parse_program(st, text);
        have_program = true;
        // -E ends the options: everything after it goes to the program.
        if (c == 'E') goto options_done;
        break;
      }
      case 'W':
        bb_error_msg("warning: option -W is ignored");
        break;
      default:
        bb_show_usage();
    }
  }
options_done:
  argv += optind;
  argc -= optind;
  if (!have_program) {
    if (argc < 1) bb_show_usage();
    st->progname = "cmd. line";
    // A copy is needed because the lexer writes into the text it reads.
    char *text = awk_strndup(st, argv[0], strlen(argv[0]));
    awk_parse_program(st, text);
    argv++;
    argc--;
  }
  awk_hash_t *av = awk_hash_of(st, st->intvar[ARGV]);
  awk_setvar_s(st, &awk_hash_find(st, av, "0", 1)->v, "awk", 3);
  for (int i = 0; i < argc; i++) {
    char key[16];
    // argv[0] is now the first operand, hence i + 1. Operands a and b become ARGV[1] and ARGV[2],
    // and ARGC is 3.
    int kl = snprintf(key, sizeof key, "%d", i + 1);
    awk_setvar_u(st, &awk_hash_find(st, av, key, (size_t)kl)->v, argv[i], strlen(argv[i]));
  }
  awk_setvar_i(st, st->intvar[ARGC], argc + 1);
  awk_enter_std_files(st);
  try {
    awk_exec(st, st->begin_first);
    awk_record_loop(st, false);
    awk_exit(st);
  } catch (const awk_exit_unwind &e) {
    return e.code;
  }
}
