// The stream layer's start and exit, the standard streams, the block size,
// and small calls over streams: descriptor, byte-order mark, unique files.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "libpal/os/posix/os_file.h"
#include "libpal/os/posix/pl_init.h"
#include "libpal/vfile/qxfile_int.h"

// Keeps the three standard streams and the start and stop state of the stream layer. Starting
// creates the list of writable streams and wraps the standard file objects; stopping flushes
// everything, closes those three streams and then frees the shared tables. A late caller can
// trigger the start through the check call. The remaining functions work on one stream under its
// lock, or create a uniquely named file and wrap its descriptor.
qxfile_t *qx_stdin;
qxfile_t *qx_stdout;
qxfile_t *qx_stderr;

static uint32_t g_rw_bsize = 0x40000;
enum { kNotStarted, kRunning, kStopped };
static int g_state = kNotStarted;

uint32_t qxfile_get_rw_bsize() { return g_rw_bsize; }

int qxfile_set_rw_bsize(uint32_t size) {
  // Sizes below the 0x40000 default only log a warning and are still stored. A stream takes its
  // size when it is opened, so existing streams keep theirs.
  if (size <= 262143) PL_LOG(LOG_LV_WARN, "pal", "bs=%d error: may too small", (int)size);
  g_rw_bsize = size;
  return 0;
}

// ---- standard streams ----

static qxfile_t **std_slot(int which) {
  static qxfile_t **const slots[3] = {&qx_stdin, &qx_stdout, &qx_stderr};
  return which >= 0 && which < 3 ? slots[which] : nullptr;
}

// Over the standard file objects, not owned: closing them never closes 0..2.
static qxfile_t *make_std(int which) {
  auto h = reinterpret_cast<uintptr_t>(os_file_get_std(which));
  return qx_fopen_handle(h, QX_DRV_FILE, 0, which == 0 ? "r" : "w");
}

// The close path calls this just before freeing the record, so no standard pointer is left
// dangling.
void qxfile_clear_std(const qxfile_t *f) {
  for (int i = 0; i < 3; i++)
    if (*std_slot(i) == f) *std_slot(i) = nullptr;
}

int qxfile_init() {
  if (g_state == kRunning) return 0;
  g_state = kRunning;
  qxfile_list_create();
  os_file_std_init();  // does nothing when the platform start made them already
  qx_stdin = make_std(0);
  qx_stdout = make_std(1);
  qx_stderr = make_std(2);
  return 0;
}

void qxfile_exit() {
  if (g_state != kRunning) return;
  // Set first, so a second exit call returns at once. After this, qxfile_check_api does not
  // restart the layer, though a direct qxfile_init would.
  g_state = kStopped;
  qxfile_flush_all();
  for (int i = 0; i < 3; i++) {
    qxfile_t *f = *std_slot(i);
    *std_slot(i) = nullptr;
    if (f) qx_fclose(f);
  }
  qxfile_list_destroy();
  qxfile_vfs_free_table();
}

void qxfile_check_api() {
  if (g_state != kNotStarted) return;
  PL_LOG(LOG_LV_WARN, "pal", "pl_init must call..");
  pl_init();
  // pl_init may have started this layer already; the state tells.
  if (g_state == kNotStarted) qxfile_init();
}

void qxfile_init_std_env() {
  static const char *const kAssert[3] = {"qx_stdin!=NULL", "qx_stdout!=NULL", "qx_stderr!=NULL"};
  for (int i = 0; i < 3; i++) {
    qxfile_t **slot = std_slot(i);
    if (*slot == nullptr) *slot = make_std(i);
    PL_ASSERT_TAG("pal", *slot != NULL, kAssert[i]);
  }
  qx_fseek(qx_stdin, 0, 0);
}

int qxfile_set_std_handle(int which, os_file_t *file) {
  qxfile_t **slot = std_slot(which);
  if (slot == nullptr) return -1;
  if (qxfile_t *f = *slot) {
    QX_GUARD(f);
    f->handle = reinterpret_cast<uintptr_t>(file);
  }
  return 0;
}

// ---- calls over one stream ----

int qx_fileno(qxfile_t *f) {
  QX_GUARD(f);
  if (f->handle == 0) return 0;
  if (f->drv == qxfile_drv_file()) return os_file_get_fd(reinterpret_cast<os_file_t *>(f->handle));
  // These handles hold the descriptor plus one: handle 1 is descriptor 0.
  if (f->drv == qxfile_drv_fd() || f->drv == qxfile_drv_tmp()) return (int)f->handle - 1;
  return -1;  // memory, command and archive streams have no descriptor
}

int qx_fskip_utf8_bom(qxfile_t *f) {
  QX_GUARD(f);
  uint8_t b[3];
  size_t n = qxfile_read_u(f, b, 3);
  bool bom = n == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
  // The absolute seek also clears the end-of-file flag that a file shorter than three bytes sets.
  return qxfile_seek_u(f, bom ? 3 : 0, 0);
}

qxfile_t *qx_mkstemp(char *tmpl) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<uint64_t> g_value{0};
  size_t n = tmpl ? strlen(tmpl) : 0;
  if (n < 6 || strcmp(tmpl + n - 6, "XXXXXX") != 0) return nullptr;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t us = (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
  uint64_t v = g_value.fetch_add(us ^ (uint64_t)gettid()) + (us ^ (uint64_t)gettid());
  for (uint32_t attempt = 0; attempt < 308915776u; attempt++) {
    uint64_t x = v;
    // Base 62 digits, lowest first: x = 63 gives "bbaaaa".
    for (size_t i = 0; i < 6; i++, x /= 62) tmpl[n - 6 + i] = kChars[x % 62];
    // O_EXCL makes the test and the creation one step, so an existing file is never opened.
    int fd = open(tmpl, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      qxfile_t *f = qx_fdopen(fd, "w");
      if (f == nullptr) {
        // qx_fopen_handle leaves the descriptor open when it fails, so it is closed here.
        close(fd);
        unlink(tmpl);
      }
      return f;
    }
    // Only a name collision is worth another try.
    if (errno != EEXIST) return nullptr;
    v = g_value.fetch_add(7777) + 7777;
  }
  return nullptr;
}
