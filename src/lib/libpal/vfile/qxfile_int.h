// Private interface of the stream layer: the stream lock, and the unlocked
// helpers that public calls use while they hold it.
#pragma once
#include "libpal/basic/pl_assert.h"
#include "libpal/os/posix/os_mutex.h"
#include "libpal/vfile/qxfile.h"

// The stream's mutex (non-recursive): a public call takes it once and then
// works only through the *_u helpers below.
inline void *qxfile_lock_new() { return mutex_malloc(); }
inline void qxfile_lock_free(void *m) { mutex_free(static_cast<mutex_t *>(m)); }
inline void qxfile_lock_take(void *m) { mutex_lock(static_cast<mutex_t *>(m)); }
inline void qxfile_lock_give(void *m) { mutex_unlock(static_cast<mutex_t *>(m)); }

#define QXLOCK(f)                                                                  \
  do {                                                                             \
    PL_ASSERT_TAG("pal", (f) != NULL, "f!=NULL");                                  \
    PL_ASSERT_TAG("pal", (f)->magic == VFILE_MAGIC, "f->magic==VFILE_MAGIC");      \
    if ((f)->lock) qxfile_lock_take((f)->lock);                                    \
  } while (0)

#define QXUNLOCK(f)                               \
  do {                                            \
    if ((f)->lock) qxfile_lock_give((f)->lock);   \
  } while (0)

// Releases the stream lock when the scope ends.
struct qxfile_guard_t {
  qxfile_t *f;
  ~qxfile_guard_t() {
    if (f) QXUNLOCK(f);
  }
};
#define QX_GUARD(f) \
  QXLOCK(f);        \
  qxfile_guard_t qx_guard_{f}

// ---- unlocked helpers (the caller holds the stream lock) ----
int qxfile_getc_u(qxfile_t *f);
size_t qxfile_read_u(qxfile_t *f, void *dst, size_t n);
size_t qxfile_write_u(qxfile_t *f, const void *data, size_t n);
int qxfile_putc_u(qxfile_t *f, int c);
// Writes the pending buffer and then n new bytes; returns the new bytes taken.
size_t qxfile_writev_u(qxfile_t *f, const void *data, size_t n);
int qxfile_flush_u(qxfile_t *f);
int qxfile_seek_u(qxfile_t *f, int64_t off, int whence);
int64_t qxfile_tell_u(qxfile_t *f);
// Flushes, closes the handle when owned, unlocks and frees the stream.
int qxfile_close_locked(qxfile_t *f);

// Driver access with the cipher and the LF to CR LF translation.
ssize_t qxfile_raw_read(qxfile_t *f, void *buf, size_t n);
ssize_t qxfile_raw_write(qxfile_t *f, const void *data, size_t n);

// ---- the list of writable streams ----
void qxfile_list_create();
void qxfile_list_destroy();
void qxfile_list_add(qxfile_t *f);
bool qxfile_list_has(const qxfile_t *f);
int qxfile_flush_all();

// ---- the layer's globals (qxopen.cpp) ----
void qxfile_clear_std(const qxfile_t *f);
const qxfile_drv_t *qxfile_drv_file();

// ---- the built-in driver records (drv_file.cpp, qxfile_comm.cpp) ----
const qxfile_drv_t *qxfile_drv_tmp();
const qxfile_drv_t *qxfile_drv_fd();
const qxfile_drv_t *qxfile_drv_mem();
const qxfile_drv_t *qxfile_drv_cmd();

// True when cipher hooks are installed (qxcrypt.cpp).
bool qxfile_crypt_installed();

// ---- stream names (qxname.cpp) ----
// The path part of a name: leading blanks skipped, "\" read as "/", ending at
// "?" or "#"; a name with a scheme gives the path after its authority.
// 0, or -1 when the path is empty or does not fit.
int qxfile_name_path(const char *name, char *out, size_t size);
// The percent-decoded value of a query key; false when the key is absent.
bool qxfile_name_query(const char *name, const char *key, char *out, size_t size);
// The name for log lines: a password and the values of "key" and "alg" masked.
void qxfile_name_safe(const char *name, char *out, size_t size);
// A volume path: a decimal digit, ":" and a separator ("0:/a/b").
bool qxfile_is_vol_path(const char *name);

// Frees the volume table at the layer's exit (qxvol.cpp).
void qxfile_vfs_free_table();
