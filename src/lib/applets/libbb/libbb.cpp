// The applet runner and its return point, usage printing, the flush-and-exit
// calls, the per-run scratch area and the "libbb" arena with its hooks.
#include "applets/libbb/libbb.h"

#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "applets/libbb/libbb_int.h"
#include "libpal/os/posix/os_fd.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/vfile/qxfile.h"
#include "liblog/log2.h"

uint8_t bb_exit_code = 1;
const char *bb_applet_name = "";
void (*bb_die_hook)() = nullptr;
uint8_t bb_log_mode = 1;
const char *bb_msg_eol = "\n";
lbuf_t *bb_lbuf = nullptr;
alignas(16) char bb_applet_scratch[BB_SCRATCH_SIZE];
int bb_run_depth = 0;

static bool g_in_pipeline = false;

// ---- the arena ----

enum { kResetHooks = 8 };
static void (*g_reset_hooks[kResetHooks])();

int bb_lbuf_on_reset(void (*fn)()) {
  for (auto &h : g_reset_hooks)
    if (h == fn) return 0;
  for (auto &h : g_reset_hooks)
    if (h == nullptr) {
      h = fn;
      return 0;
    }
  return -1;
}

static void forget_arena_records() {
  for (auto h : g_reset_hooks)
    if (h) h();
}

int bb_lbuf_init() {
  if (bb_lbuf == nullptr) {
    static const lbuf_cfg_t cfg = {"libbb", nullptr, nullptr, nullptr, 0};
    bb_lbuf = lbuf_init(&cfg);
  }
  return 0;
}

int bb_lbuf_exit() {
  if (bb_lbuf != nullptr) {
    forget_arena_records();
    lbuf_exit(bb_lbuf);
    bb_lbuf = nullptr;
  }
  return 0;
}

void bb_lbuf_reset() {
  forget_arena_records();
  if (bb_lbuf) lbuf_clear(bb_lbuf);
}

int applets_init() { return bb_lbuf_init(); }
int applets_exit() { return bb_lbuf_exit(); }
int libbb_init() { return bb_lbuf_init(); }
int libbb_exit() { return bb_lbuf_exit(); }

int applets_system3_before() {
  bb_lbuf_init();
  g_in_pipeline = true;
  return 0;
}

int applets_system3_after() {
  g_in_pipeline = false;
  bb_lbuf_reset();
  return 0;
}

void bb_applet_scratch_reset() { memset(bb_applet_scratch, 0, sizeof bb_applet_scratch); }

// ---- one run ----

// The standard streams as a run found them. An applet may reopen qx_stdin or
// qx_stdout onto its files (od, uniq, sort -o) and may die before it puts
// them back; the next command must find them on the standard objects again.
// While the run lasts the standard input is read as binary (CR bytes kept).
class std_streams_guard {
 public:
  std_streams_guard() {
    in_ = handle_of(qx_stdin);
    out_ = handle_of(qx_stdout);
    if (qx_stdin) {
      in_flags_ = qx_stdin->flags & QXF_BINARY;
      qx_stdin->flags |= QXF_BINARY;
    }
  }
  ~std_streams_guard() {
    restore(&qx_stdin, 0, in_);
    restore(&qx_stdout, 1, out_);
    if (qx_stdin && qx_stdin->handle == in_) qx_stdin->flags = (qx_stdin->flags & ~QXF_BINARY) | in_flags_;
  }

 private:
  static uintptr_t handle_of(const qxfile_t *f) { return f ? f->handle : 0; }

  // Only a stream that was on its standard object is put back there; any
  // other binding (a caller's own redirection) is left to its owner.
  static void restore(qxfile_t **slot, int which, uintptr_t was) {
    if (was == 0 || was != reinterpret_cast<uintptr_t>(os_file_get_std(which))) return;
    if (*slot && (*slot)->handle == was) return;
    if (*slot) qx_fclose(*slot);  // closes what the applet opened; empties the slot
    if (*slot == nullptr) *slot = qx_fopen_handle(was, QX_DRV_FILE, 0, which == 0 ? "r" : "w");
  }

  uintptr_t in_ = 0, out_ = 0;
  uint32_t in_flags_ = 0;
};

// Descriptors of the portable table that a run opened and did not close (an
// applet that dies closes nothing) are closed when the run ends. New ones
// take the lowest free slots, so the scan stops after a run of empty slots.
// Descriptors 0..2 that the run found on their standard objects get them
// back when an applet closed or replaced them. (Declared before the stream
// guard, so the streams have let go of the applet's objects first.)
class fd_guard {
 public:
  fd_guard() {
    int err = errno;
    for (int fd = 0; fd < 3; fd++) std_before_[fd] = on_std(fd);
    errno = err;
    scan([this](int fd, bool open) { before_[fd] = open; });
  }
  ~fd_guard() {
    scan([this](int fd, bool open) {
      if (open && !before_[fd]) os_fd_close(fd);
    });
    int err = errno;
    for (int fd = 0; fd < 3; fd++)
      if (std_before_[fd] && !on_std(fd)) os_fd_std_restore(fd);
    errno = err;
  }

 private:
  static bool on_std(int fd) {
    os_file_t *f = os_file_get_std(fd);
    return f != nullptr && os_fd_get(fd) == f;
  }
  static constexpr int kMax = 1024, kGap = 16;
  template <class F> static void scan(F f) {
    int err = errno;
    for (int fd = 3, empty = 0; fd < kMax && empty < kGap; fd++) {
      bool open = os_fd_get(fd) != nullptr;
      empty = open ? 0 : empty + 1;
      f(fd, open);
    }
    errno = err;
  }
  std::bitset<kMax> before_;
  bool std_before_[3] = {};
};

// Bookkeeping around every runner frame. A top-level run outside a pipeline
// empties the arena when it ends, so nothing of it survives into the next.
class run_frame {
 public:
  run_frame() {
    bb_lbuf_init();
    bb_run_depth++;
  }
  ~run_frame() {
    if (--bb_run_depth == 0 && !g_in_pipeline) bb_lbuf_reset();
  }
};

static void report_bad_alloc() { bb_simple_error_msg("out of memory"); }

int applet_run(bb_main_fn main, const char *name, int argc, char **argv) {
  run_frame frame;
  fd_guard fds;
  std_streams_guard streams;
  bb_exit_code = 1;
  bb_applet_name = name;
  bb_applet_scratch_reset();  // no state of an earlier applet survives here
  try {
    if (argv != nullptr && argv[0] != nullptr && argv[1] != nullptr &&
        (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
      bb_exit_code = 0;  // a help request is no failure
      bb_show_usage();
    }
    return main(argc, argv);
  } catch (const bb_die_unwind &) {
    return bb_exit_code;
  } catch (const std::bad_alloc &) {
    report_bad_alloc();
    return bb_exit_code != 0 ? bb_exit_code : 1;
  }
}

int applet_run_nohelp(bb_nohelp_fn fn, const char *name, void *arg1, void *arg2) {
  bb_run_depth++;
  struct leave {
    ~leave() { bb_run_depth--; }
  } on_leave;
  bb_lbuf_init();
  bb_applet_name = name;
  try {
    return fn(arg1, arg2);
  } catch (const bb_die_unwind &d) {
    return d.value;
  } catch (const std::bad_alloc &) {
    report_bad_alloc();
    return 255;
  }
}

void bb_die() {
  if (bb_die_hook) bb_die_hook();
  if (bb_run_depth == 0) {
    // No runner to return to: end the way a stand-alone tool would.
    PL_LOG(LOG_LV_ERR, "tag", "%s: died outside an applet run\n", bb_applet_name);
    qx_fflush(nullptr);
    exit(bb_exit_code != 0 ? bb_exit_code : 1);
  }
  throw bb_die_unwind{255};
}

void bb_show_usage() {
  const bb_usage_t *row = bb_usage_table;
  while (row->name != nullptr && strcmp(row->name, bb_applet_name) != 0) row++;
  if (row->name == nullptr) {
    log2_printf(nullptr, LOG_LV_DBG, "tag", "src/lib/applets/libbb/libbb", 41, "bb_show_usage", "no help");
    bb_die();
  }
  const char *text = row->full ? row->full : row->trivial;
  if (text) qx_fprintf(qx_stderr, "%s\n", text);
  if (row->example) qx_fprintf(qx_stderr, "%s\n", row->example);
  qx_fflush(qx_stderr);
  bb_die();
}

void bb_flush_all() { qx_fflush(nullptr); }

void bb_flush_stdout_and_exit(int code) {
  if (qx_fflush(qx_stdout) != 0) bb_simple_perror_msg_and_die("standard output");
  bb_exit_code = (uint8_t)code;
  bb_die();
}

void bb_flush_stdout_and_exit_ok() { bb_flush_stdout_and_exit(0); }
