// File object os_file_t: one handle over a device chosen by its path (a real
// file, the standard streams, null, zero, random or an extended attribute).
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <sys/uio.h>

struct os_stat_t;

struct verror_t;

// The device's handle word. 0 never denotes an open object; the local file
// device stores the descriptor plus one.
using os_handle_t = uintptr_t;

// Open flags of the file object (the word the qxfile mode parser builds).
enum : uint32_t {
  OS_FILE_RDONLY = 0x1,
  OS_FILE_WRONLY = 0x2,
  OS_FILE_RDWR = 0x4,
  OS_FILE_CREATE = 0x8,
  OS_FILE_APPEND = 0x10,
  OS_FILE_TRUNC = 0x20,
  OS_FILE_DIRECT = 0x40,
  OS_FILE_PORTABLE = 0x80,  // set by os_oflag2pf; no built-in device reads it
  OS_FILE_SYNC = 0x800,
  OS_FILE_VSS = 0x10000,
  OS_FILE_XATTR = 0x80000,  // the path may be an extended-attribute stream name
};

// Device-control codes of os_file_ioctl.
enum : int {
  OS_FILE_IOCTL_INFO = 0,         // os_file_info_t
  OS_FILE_IOCTL_ERR_TYPE = 1,     // uint32_t error class
  OS_FILE_IOCTL_STAT = 2,         // os_stat_t (portable stat record)
  OS_FILE_IOCTL_SPARSE = 3,       // sparse-range list (not supported)
  OS_FILE_IOCTL_NOP = 4,          // no record
  OS_FILE_IOCTL_PWRITE = 5,       // os_file_pwrite_t
  OS_FILE_IOCTL_UTIME = 6,        // os_file_times_t
  OS_FILE_IOCTL_LOCK = 7,         // os_file_lock_t
  OS_FILE_IOCTL_READ_TIMEOUT = 8, // uint32_t milliseconds, ignored
  OS_FILE_IOCTL_WRITE_TIMEOUT = 9,
  OS_FILE_IOCTL_FCHMOD = 12,      // the mode itself in place of the record
  OS_FILE_IOCTL_FCHOWN = 13,      // os_file_owner_t
};

// Kinds of the information record.
enum : uint32_t { OS_FILE_KIND_DIR = 1, OS_FILE_KIND_OTHER = 2, OS_FILE_KIND_NONE = 3, OS_FILE_KIND_BLOCK = 5 };

struct os_file_info_t {
  uint32_t kind;
  uint64_t size;
  uint64_t offset;
  uint32_t sector_size;
  char dev_name[128];
};

struct os_file_pwrite_t {
  const void *data;
  uint64_t offset;
  uint64_t length;
};

struct os_file_time_t {
  int64_t sec;  // 0 leaves that time unchanged
  uint32_t nsec;
};

struct os_file_times_t {
  os_file_time_t atime, mtime, ctime;
};

// type 3 unlocks; low four bits 1 = shared, else exclusive; 0x10 = do not wait.
struct os_file_lock_t {
  uint32_t type;
  uint64_t offset;
  uint64_t length;
};

struct os_file_owner_t {
  uint32_t uid, gid;
};

// One static table per device; the slot order is fixed.
struct os_file_ops_t {
  const char *name;
  os_handle_t (*init)(const char *path, uint32_t flags);
  os_handle_t (*wopen)(const char *path, uint32_t access, uint32_t share, uint32_t disposition, uint32_t attrs);
  os_handle_t (*open2)(const char *path, int sys_flags, int mode);
  os_handle_t (*open3)(const char *path, const char *kind, const char *name, uint32_t flags);
  bool (*exit)(os_handle_t h);
  ssize_t (*read)(os_handle_t h, void *buf, size_t len);
  ssize_t (*writ)(os_handle_t h, const void *data, size_t len);
  ssize_t (*pread)(os_handle_t h, void *buf, size_t len, int64_t off);
  ssize_t (*pwrit)(os_handle_t h, const void *data, size_t len, int64_t off);
  ssize_t (*readv)(os_handle_t h, const struct iovec *list, int count);
  ssize_t (*writv)(os_handle_t h, const struct iovec *list, int count);
  ssize_t (*preadv)(os_handle_t h, const struct iovec *list, int count, int64_t off);
  ssize_t (*pwritv)(os_handle_t h, const struct iovec *list, int count, int64_t off);
  bool (*sync)(os_handle_t h);
  bool (*truncate)(os_handle_t h, int64_t len);
  int64_t (*seek)(os_handle_t h, int64_t off, int whence);
  int64_t (*offset)(os_handle_t h);
  int64_t (*size)(os_handle_t h);
  bool (*ioctl)(os_handle_t h, int code, void *rec, int rec_size);
};

struct os_file_t {
  os_handle_t priv;          // the device's handle word, never 0 while open
  os_file_ops_t *ops;
  char *path;                // the name exactly as the caller gave it
  int delete_on_close;
};

// Opening: each returns a new object or null (errno set). os_file_open2
// takes the portable open flags OS_O_* of os_fd.h.
os_file_t *os_file_open(const char *path, uint32_t flags);
os_file_t *os_file_wopen(const char *path, uint32_t access, uint32_t share, uint32_t disposition, uint32_t attrs);
os_file_t *os_file_open2(const char *path, uint32_t portable_flags, int mode);
os_file_ops_t *os_file_get_vdev(const char *fixed_path);
// Normalises a path into out (4096 bytes); null when it does not fit.
char *os_file_path_fix(const char *path, char *out);

// Dispatch. A missing slot logs "ctx->ops-><slot>" and fails without ending the process.
bool os_file_close(os_file_t *ctx);
ssize_t os_file_read(os_file_t *ctx, void *buf, size_t len);
ssize_t os_file_write(os_file_t *ctx, const void *data, size_t len);
ssize_t os_file_pread(os_file_t *ctx, void *buf, size_t len, int64_t off);
ssize_t os_file_pwrit(os_file_t *ctx, const void *data, size_t len, int64_t off);
ssize_t os_file_readv(os_file_t *ctx, const struct iovec *list, int count);
ssize_t os_file_writv(os_file_t *ctx, const struct iovec *list, int count);
ssize_t os_file_preadv(os_file_t *ctx, const struct iovec *list, int count, int64_t off);
ssize_t os_file_pwritv(os_file_t *ctx, const struct iovec *list, int count, int64_t off);
bool os_file_fsync(os_file_t *ctx);
bool os_file_ftruncate(os_file_t *ctx, int64_t len);
int64_t os_file_seek(os_file_t *ctx, int64_t off, int whence);
int64_t os_file_offset(os_file_t *ctx);
int64_t os_file_size(os_file_t *ctx);
bool os_file_ioctl(os_file_t *ctx, int code, void *rec, int rec_size);

// Device-control wrappers.
bool os_file_fstat(os_file_t *ctx, os_stat_t *st);  // the portable stat record
bool os_file_futime(os_file_t *ctx, const os_file_times_t *times);
bool os_file_lock(os_file_t *ctx, uint32_t type, uint64_t offset, uint64_t length);
bool os_file_set_read_timeout(os_file_t *ctx, int ms);
bool os_file_set_write_timeout(os_file_t *ctx, int ms);
bool os_file_read_write_timeout(os_file_t *ctx, int code, int ms);
bool os_file_get_sparse_ranges(os_file_t *ctx, void *list, int size);
bool os_file_pwrite_rec(os_file_t *ctx, const void *data, uint64_t offset, uint64_t length);
bool os_file_fchmod(os_file_t *ctx, int mode);
bool os_file_fchown(os_file_t *ctx, uint32_t uid, uint32_t gid);
bool os_file_info_by_path(const char *path, os_file_info_t *info);

// Accessors.
int os_file_get_fd(os_file_t *ctx);
// The system descriptor that reads and writes of ctx go straight to: a local
// file's, or 0..2 for a standard object whose procedures are its own; else -1.
int os_file_sys_fd(os_file_t *ctx);
os_handle_t os_file_get_priv(os_file_t *ctx);
const char *os_file_get_path(os_file_t *ctx);
void os_file_set_auto_del(os_file_t *ctx, int flag);
void os_file_last_vperror(os_file_t *ctx, verror_t *err);
// Error class 0 none, 1 I/O error, 2 device not configured, 3 other.
int os_file_err_type(int source, int code);

// Device providers: asked before the built-in devices; at most 4.
struct os_file_vdev_t {
  os_file_ops_t *(*probe)(const char *fixed_path);
};
int os_file_reg_vdev(const os_file_vdev_t *provider);

// Open-flag dialects converted into file-object open flags; portable open
// flags (OS_O_*, os_fd.h) to and from the system's.
uint32_t os_wflag2pf(uint32_t access, uint32_t disposition);
uint32_t os_oflag2pf(uint32_t portable_flags);
uint32_t os_sflag2pf(const char *words);
int os_oflag2sysflag(uint32_t portable_flags);
uint32_t os_sysflag2oflag(int sys_flags);

// Standard file objects "/dev/stdin", "/dev/stdout", "/dev/stderr".
using os_file_std_read_fn = ssize_t (*)(os_handle_t h, void *buf, size_t len);
using os_file_std_write_fn = ssize_t (*)(os_handle_t h, const void *data, size_t len);
int os_file_std_init();
void os_file_std_exit();
os_file_t *os_file_get_std(int which);  // 0 stdin, 1 stdout, 2 stderr
bool os_file_set_std_fd_proc(os_file_t *ctx, os_handle_t h, os_file_std_read_fn rd, os_file_std_write_fn wr);
void os_file_reset_std_fd_proc();

// Extended attributes in the "user." name space; final links are not followed.
ssize_t os_getxattr(const char *path, const char *name, void *value, size_t size);
int os_setxattr(const char *path, const char *name, const void *value, size_t size);
int os_removexattr(const char *path, const char *name);
ssize_t os_listxattr(const char *path, char *list, size_t size);
char *os_get_file_xattr_info(const char *path);
