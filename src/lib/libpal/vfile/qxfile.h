// qxfile: the program's buffered streams over driver records (OS file, memory
// text, temporary file, command output, descriptor, virtual file system).
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct verror_t;
struct os_file_t;

constexpr uint32_t VFILE_MAGIC = 0x5646494c;  // bytes 4C 49 46 56 in memory

// Stream flags.
enum : uint32_t {
  QXF_NO_READ = 0x2,
  QXF_NO_WRITE = 0x4,
  QXF_APPEND = 0x8,
  QXF_BINARY = 0x10,
  QXF_CRLF = 0x20,      // LF written as CR LF
  QXF_EOF = 0x100,
  QXF_ERR = 0x200,
  QXF_USER_BUF = 0x400, // buffering set by the caller
  QXF_VOLUME = 0x800,   // opened on a numbered volume path
};

// Open flags handed to a driver's open (read by the file object as its own).
enum : uint32_t {
  QXO_RDONLY = 0x1,
  QXO_WRONLY = 0x2,
  QXO_RDWR = 0x4,
  QXO_CREATE = 0x8,
  QXO_APPEND = 0x10,
  QXO_TRUNC = 0x20,
  QXO_TYPE = 0x100000,  // a "type" query was given with an explicit driver
};

// Built-in driver ids.
enum : int { QX_DRV_FILE = 0, QX_DRV_MEM = 1, QX_DRV_TMP = 2, QX_DRV_CMD = 3, QX_DRV_FD = 4 };

// A driver record: nine words. A null operation is missing; a stream that
// needs it fails that call. Handles are never 0 while open.
struct qxfile_drv_t {
  uintptr_t (*mount)(const char *path, verror_t *err);
  int (*umount)(uintptr_t mnt);
  uintptr_t (*open)(uintptr_t ctx, const char *path, uint32_t flags, uintptr_t spare);
  int (*close)(uintptr_t h);
  int64_t (*seek)(uintptr_t h, int64_t off, int whence);
  ssize_t (*read)(uintptr_t h, void *buf, size_t len, uintptr_t spare);
  ssize_t (*write)(uintptr_t h, const void *data, size_t len, uintptr_t spare);
  int (*flush)(uintptr_t h);
  uintptr_t ctx;
};

// One heap block: this header, an 8-byte push-back area, then the buffer.
// The buffer is idle (all cursors null), in read use (rpos/rend set) or in
// write use (wbase/wpos/wend set), never both.
struct qxfile_t {
  uint32_t magic;
  uint32_t flags;
  const qxfile_drv_t *drv;
  uint8_t *rpos, *rend;
  uint8_t *wend, *wpos, *wbase;
  uint8_t *buf;
  uint32_t buf_size;   // 0 = unbuffered
  void *lock;          // the stream's mutex_t; null means no locking
  int32_t lbf;         // 10 = line buffered, negative = not
  int32_t owned;       // closing the stream closes the driver handle
  uintptr_t crypt;     // cipher context, 0 = none
  uintptr_t handle;    // the driver's handle
  uintptr_t volume;    // mount handle of a volume or archive, else 0
};

extern qxfile_t *qx_stdin;
extern qxfile_t *qx_stdout;
extern qxfile_t *qx_stderr;

// ---- streams ----
qxfile_t *qxfile_new(uint32_t flags, uint32_t buf_size, int lbf);
void qxfile_free(qxfile_t *f);
// Mode text ("r", "w", "a", then "b", "t", "+") and share (16/32/48/64/128).
int qxfile_parse_mode(const char *mode, int share, uint32_t *open_flags, uint32_t *stream_flags);

size_t qx_fread(void *dst, size_t size, size_t count, qxfile_t *f);
int qx_fgetc(qxfile_t *f);
int qx_getchar();
char *qx_fgets(char *buf, size_t n, qxfile_t *f);
char *qx_gets(char *buf, size_t n);
ssize_t qx_getline(char **line, size_t *cap, qxfile_t *f);
// Up to n bytes of the current line into buf, its LF included (text streams
// drop CR); the count stored. Fewer than n without a final LF means the end
// of file or an error (see the flags).
size_t qx_fgetline(char *buf, size_t n, qxfile_t *f);
int qx_ungetc(int c, qxfile_t *f);

size_t qx_fwrite(const void *data, size_t size, size_t count, qxfile_t *f);
int qx_fputc(int c, qxfile_t *f);
int qx_putchar(int c);
int qx_fputs_nl(const char *text, qxfile_t *f);
int qx_puts(const char *text);
// The formatted length, or -1 when the stream took less than that.
int qx_fprintf(qxfile_t *f, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int qx_vfprintf(qxfile_t *f, const char *fmt, va_list ap);
int qx_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

int qx_fseek(qxfile_t *f, int64_t off, int whence);
int qx_fseek_set(qxfile_t *f, int64_t off);
void qx_rewind(qxfile_t *f);
int64_t qx_ftell(qxfile_t *f);
int qx_fgetpos(qxfile_t *f, int64_t *pos);
int qx_feof(qxfile_t *f);
int qx_ferror(qxfile_t *f);
void qx_clearerr(qxfile_t *f);
int qx_fflush(qxfile_t *f);  // null: every writable stream; -1 when any failed
int qx_fclose(qxfile_t *f);
qxfile_t *qx_freopen(const char *path, const char *mode, qxfile_t *f);

// Buffering types of qx_setvbuf.
enum : int { QX_IOFBF = 0, QX_IOLBF = 1, QX_IONBF = 2 };
// A caller buffer must outlive the stream; its first 8 bytes become the push-back area.
int qx_setvbuf(qxfile_t *f, char *buffer, int type, size_t size);
int qx_setlinebuf(qxfile_t *f);
int qx_setbuffer(qxfile_t *f, char *buffer, size_t size);
// The buffer must hold the current block size (qxfile_get_rw_bsize) bytes.
int qx_setbuf(qxfile_t *f, char *buffer);

// ---- layer, drivers, opening ----
int qxfile_init();
void qxfile_exit();
void qxfile_check_api();
int qxfile_set_rw_bsize(uint32_t size);
uint32_t qxfile_get_rw_bsize();
void qxfile_init_std_env();
int qxfile_set_std_handle(int which, os_file_t *file);
const qxfile_drv_t *qxfile_drv_get(int id);
void qxfile_drv_file_set_ops(const qxfile_drv_t *rec);

qxfile_t *qx_fopen_imp(const char *path, const char *mode, int share, const qxfile_drv_t *drv);
qxfile_t *qx_fsopen(const char *path, const char *mode, int share);
qxfile_t *qx_fopen_drv(const char *path, const char *mode, const qxfile_drv_t *drv);
qxfile_t *qx_fopen(const char *path, const char *mode);
qxfile_t *qx_fopen_drv_id(int id, const char *path, const char *mode, int share);
qxfile_t *qx_fmemopen(const char *text);
qxfile_t *qx_tmpfile();
qxfile_t *qx_popen(const char *command, const char *mode);
// The command's decoded exit status, or -1.
int qx_pclose(qxfile_t *f);
qxfile_t *qx_fopen_handle(uintptr_t handle, int drv_id, int owned, const char *mode);
qxfile_t *qx_fdopen(int fd, const char *mode);

// ---- volumes ----
void qxfile_vfs_set_drv(const qxfile_drv_t *drv);
void qxfile_vfs_reset_drv();  // the virtual file system has stopped
int qxfile_vfs_mount(const char *url, char *name);
int qxfile_vfs_umount(const char *name);
void qxfile_vfs_umount_all();
intptr_t qxfile_vfs_open(const char *path, uint32_t flags, const qxfile_drv_t **drv, uintptr_t *volume);

// ---- other calls ----
int qx_fileno(qxfile_t *f);
int qx_fskip_utf8_bom(qxfile_t *f);
qxfile_t *qx_mkstemp(char *tmpl);

// Cipher hooks (none is installed in this program).
using qxfile_crypt_open_fn = uintptr_t (*)(qxfile_t *f, const char *alg, const char *key);
using qxfile_crypt_close_fn = int (*)(uintptr_t ctx);
using qxfile_crypt_do_fn = int (*)(uintptr_t ctx, int dir, void *data, size_t len, int64_t off);
void qxfile_set_crypt_func(qxfile_crypt_open_fn o, qxfile_crypt_close_fn c, qxfile_crypt_do_fn d);
int qxfile_crypt_open(qxfile_t *f, const char *alg, const char *key);
int qxfile_crypt_close(qxfile_t *f);
int qxfile_crypt_do(qxfile_t *f, int dir, void *data, size_t len, int64_t off);
