// Stream records: making and freeing a stream, the mode parser, and the list
// of writable streams that a flush of all streams walks.
#include <cstring>

#include "libpal/memory/os_malloc.h"
#include "libpal/vfile/qxfile_int.h"

static constexpr size_t kPushBack = 8;

// ---- the list of writable streams (changed only on the main thread) ----

static qxfile_t **g_write_fp_array;
static size_t g_write_count, g_write_cap;

void qxfile_list_create() {
  if (g_write_fp_array) return;
  g_write_fp_array = static_cast<qxfile_t **>(os_malloc(8 * sizeof(qxfile_t *)));
  PL_ASSERT_TAG("pal", g_write_fp_array != NULL, "g_write_fp_array!=NULL");
  g_write_cap = 8;
  g_write_count = 0;
}

void qxfile_list_destroy() {
  os_free(g_write_fp_array);
  g_write_fp_array = nullptr;
  g_write_count = g_write_cap = 0;
}

void qxfile_list_add(qxfile_t *f) {
  if (g_write_fp_array == nullptr) qxfile_list_create();
  if (g_write_count == g_write_cap) {
    auto *a = static_cast<qxfile_t **>(os_realloc(g_write_fp_array, 2 * g_write_cap * sizeof(qxfile_t *)));
    if (a == nullptr) return;  // the stream works; only a flush of all misses it
    g_write_fp_array = a;
    g_write_cap *= 2;
  }
  g_write_fp_array[g_write_count++] = f;
}

static void list_remove(const qxfile_t *f) {
  for (size_t i = 0; i < g_write_count; i++) {
    if (g_write_fp_array[i] == f) {
      memmove(g_write_fp_array + i, g_write_fp_array + i + 1, (g_write_count - i - 1) * sizeof(qxfile_t *));
      g_write_count--;
      return;
    }
  }
}

bool qxfile_list_has(const qxfile_t *f) {
  for (size_t i = 0; i < g_write_count; i++)
    if (g_write_fp_array[i] == f) return true;
  return false;
}

int qxfile_flush_all() {
  int rc = 0;
  for (size_t i = 0; i < g_write_count; i++) {
    qxfile_t *f = g_write_fp_array[i];
    QXLOCK(f);
    if (qxfile_flush_u(f) != 0) rc = -1;
    QXUNLOCK(f);
  }
  return rc;
}

// ---- streams ----

qxfile_t *qxfile_new(uint32_t flags, uint32_t buf_size, int lbf) {
  size_t head = sizeof(qxfile_t) + kPushBack;
  // The buffer itself needs no zeroing: nothing reads it before it is filled.
  auto *f = static_cast<qxfile_t *>(os_malloc(head + buf_size));
  if (f == nullptr) return nullptr;
  memset(static_cast<void *>(f), 0, head);
  f->magic = VFILE_MAGIC;
  f->flags = flags;
  f->buf = reinterpret_cast<uint8_t *>(f) + head;
  f->buf_size = buf_size;
  f->lock = qxfile_lock_new();
  f->lbf = lbf;
  f->owned = 1;
  if (!(flags & QXF_NO_WRITE)) qxfile_list_add(f);
  return f;
}

void qxfile_free(qxfile_t *f) {
  if (f == nullptr) return;
  if (f->crypt) qxfile_crypt_close(f);
  qxfile_lock_free(f->lock);
  f->lock = nullptr;
  f->magic = 0;
  list_remove(f);
  os_free(f);
}

// ---- the mode parser ----

int qxfile_parse_mode(const char *mode, int share, uint32_t *open_flags, uint32_t *stream_flags) {
  if (mode == nullptr) return -1;
  uint32_t of, sf;
  switch (mode[0]) {
    case 'r':
      of = QXO_RDONLY, sf = QXF_NO_WRITE;
      break;
    case 'w':
      of = QXO_WRONLY | QXO_CREATE | QXO_TRUNC, sf = QXF_NO_READ;
      break;
    case 'a':
      of = QXO_WRONLY | QXO_CREATE | QXO_APPEND, sf = QXF_NO_READ | QXF_APPEND;
      break;
    default:
      return -1;
  }
  if (share != 16 && share != 32 && share != 48 && share != 64 && share != 128) return -1;
  // Letters are read until the first one that is not accepted.
  bool bin = false, plus = false;
  for (const char *p = mode + 1; *p; p++) {
    if (*p == 'b' && !bin) {
      bin = true;
      sf |= QXF_BINARY;
    } else if (*p == 't' && !bin) {
    } else if (*p == '+' && !plus) {
      plus = true;
      of = (of & ~(QXO_RDONLY | QXO_WRONLY | QXO_RDWR)) | QXO_RDWR;
      sf &= ~(QXF_NO_READ | QXF_NO_WRITE);
    } else {
      break;
    }
  }
  switch (share) {
    case 32: of |= 0x500; break;
    case 48: of |= 0x600; break;
    case 64: of |= 0x700; break;
    case 128: if (of == QXO_RDONLY) of |= 0x100; break;
    default: break;
  }
  *open_flags = of;
  *stream_flags = sf;
  return 0;
}
