// Stream drivers over texts in memory: a caller's NUL-terminated text
// (driver 1) and the captured output of a command (driver 3).
#include <cstring>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_popen.h"
#include "libpal/vfile/qxfile_int.h"

struct mem_rec_t {
  const char *text;
  int64_t pos;
  size_t len;
};

// A command record starts with the text record, so seek and read serve both.
struct cmd_rec_t {
  mem_rec_t m;
  os_popen_t *proc;
  char *content;
};

static mem_rec_t *mem_of(uintptr_t h) { return reinterpret_cast<mem_rec_t *>(h); }

// A position below 0 is refused and the position stays where it was.
static int64_t mem_seek(uintptr_t h, int64_t off, int whence) {
  mem_rec_t *m = mem_of(h);
  int64_t base;
  switch (whence) {
    case 0: base = 0; break;
    case 1: base = m->pos; break;
    case 2: base = (int64_t)m->len; break;
    default: return -1;
  }
  int64_t pos;
  if (__builtin_add_overflow(base, off, &pos) || pos < 0) return -1;
  m->pos = pos;
  return pos;
}

static ssize_t mem_read(uintptr_t h, void *buf, size_t n, uintptr_t) {
  mem_rec_t *m = mem_of(h);
  if (m->pos >= (int64_t)m->len) return 0;
  size_t left = m->len - (size_t)m->pos;
  size_t k = n < left ? n : left;
  memcpy(buf, m->text + m->pos, k);
  m->pos += (int64_t)k;
  return (ssize_t)k;
}

// ---- driver 1: the text itself is the path argument (not copied) ----

static uintptr_t mem_open(uintptr_t, const char *text, uint32_t, uintptr_t) {
  if (text == nullptr) return 0;
  auto *m = static_cast<mem_rec_t *>(os_malloc0(sizeof(mem_rec_t)));
  if (m == nullptr) return 0;
  m->text = text;
  m->len = strlen(text);
  return reinterpret_cast<uintptr_t>(m);
}

static int mem_close(uintptr_t h) {
  os_free(mem_of(h));
  return 0;
}

static const qxfile_drv_t g_drv_mem = {
    .mount = nullptr, .umount = nullptr,
    .open = mem_open, .close = mem_close,
    .seek = mem_seek, .read = mem_read, .write = nullptr, .flush = nullptr,
    .ctx = 0,
};

const qxfile_drv_t *qxfile_drv_mem() { return &g_drv_mem; }

// ---- driver 3: command output ----

// Runs the command through the OS shell and collects its standard output and
// standard error at the same time; the content is the output, or the error
// text when there was no output.
static uintptr_t cmd_open(uintptr_t, const char *command, uint32_t, uintptr_t) {
  if (command == nullptr) return 0;
  auto *c = static_cast<cmd_rec_t *>(os_malloc0(sizeof(cmd_rec_t)));
  if (c == nullptr) return 0;
  c->proc = os_popen(command, "r");
  if (c->proc == nullptr) {
    os_free(c);
    return 0;
  }
  char *out = nullptr, *err = nullptr;
  size_t out_len = 0, err_len = 0;
  os_popen_get_out_err(c->proc, &out, &out_len, &err, &err_len);
  if (out_len) {
    os_free(err);
    c->content = out;
    c->m.len = out_len;
  } else {
    os_free(out);
    c->content = err;
    c->m.len = err_len;
  }
  c->m.text = c->content;
  return reinterpret_cast<uintptr_t>(c);
}

// The result is the command's decoded exit status (-1 when it did not end).
static int cmd_close(uintptr_t h) {
  auto *c = reinterpret_cast<cmd_rec_t *>(h);
  os_free(c->content);
  int status = os_pclose(c->proc);
  os_free(c);
  return status;
}

static const qxfile_drv_t g_drv_cmd = {
    .mount = nullptr, .umount = nullptr,
    .open = cmd_open, .close = cmd_close,
    .seek = mem_seek, .read = mem_read, .write = nullptr, .flush = nullptr,
    .ctx = 0,
};

const qxfile_drv_t *qxfile_drv_cmd() { return &g_drv_cmd; }
