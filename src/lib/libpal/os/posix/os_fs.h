// Whole-file helpers over the system library's streams: read, write and copy
// a file in one call, test, create, touch and remove, space checks, the
// byte-order mark, and thin path wrappers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct os_stat_t;

// A new buffer (os_free) with the whole file, or null: also for an empty
// result and for a read error. With add_nul one NUL byte is appended and
// counted in *len.
char *os_file_read_all(const char *path, size_t *len, int add_nul);
char *os_file_read_bin(const char *path, size_t *len);  // without NUL
char *os_file_read_str(const char *path);               // with NUL
// The file as text: each block up to its first NUL byte; null when nothing was read.
char *os_file_read_text(const char *path);

// Writes replace a file only once all of the new contents are on disk: they
// go to a temporary name beside it that is then renamed over it (devices,
// pipes and other special files are written in place). The missing parent
// directories are made first. 0, or -1 when anything failed.
int os_file_write_str(const char *path, const char *text);
int os_file_write_buf(const char *path, const void *data, size_t len);
// The same with the OS_REPLACE_* flags of os_fs_replace.h (os_file_write_buf
// is OS_REPLACE_KEEP_ATTR: an existing file keeps its mode and owner).
int os_file_write_opt(const char *path, const void *data, size_t len, unsigned flags);
// A destination ending in "/" or "\" gets the source's last component. A
// copy onto the source itself (same file by device and inode) is refused.
int os_file_copy(const char *src, const char *dst);

// 1 exists and is no directory, 0 a directory, -1 cannot be examined.
int os_is_file(const char *path);
// 0 when a non-directory exists (left untouched) or was created empty.
int os_create_file(const char *path);
// Access and modification time set to now in whole seconds.
int os_file_touch(const char *path);
int os_remove_path(const char *path);
// Proves that size bytes can be held by the file, then gives them back.
int os_file_save_space_check(const char *path, int64_t size);
// 1 not enough room on the volume of the path's directory (msg, 4096 bytes,
// says why), 0 room enough, -1 the volume cannot be examined.
int os_file_space_check(const char *path, int64_t size, char *msg);
void os_file_skip_bom(FILE *fp);
void os_file_write_bom(FILE *fp);
// A bounded copy of a path; returns buf.
char *os_path_copy(const char *path, char *buf, size_t size);

// Thin wrappers returning 0 or -1.
int pl_access(const char *path, int mode);
int pl_mkdir(const char *path, int mode);
int pl_unlink(const char *path);
int pl_remove(const char *path);
int pl_rmdir(const char *path);
int pl_rename(const char *old_path, const char *new_path);  // replaces
int pl_link(const char *old_path, const char *new_path);
int pl_symlink(const char *target, const char *path);
// Not implemented: log "no imp!" and return -1.
int pl_stat(const char *path, os_stat_t *st);
int pl_lstat(const char *path, os_stat_t *st);
