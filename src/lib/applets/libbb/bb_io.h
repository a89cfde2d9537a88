// The applets' allocation, descriptor, stream and line-reading helpers. An x
// in the name means a failure reports and ends the applet; or_warn means it
// reports and returns a failure value. Descriptors are those of the portable
// descriptor table; streams are qxfile streams.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

#include "libpal/os/posix/os_fd.h"

struct qxfile_t;

// ---- allocation from the "libbb" arena ----
void *bb_xmalloc(size_t n);
void *bb_xzalloc(size_t n);
void *bb_xrealloc(void *p, size_t n);  // n 0 frees p and gives null
void bb_free(void *p);
char *bb_xstrdup(const char *s);       // null for null
char *bb_xstrndup(const char *s, size_t n);
void *bb_xmemdup(const void *p, size_t n);
void *bb_malloc_or_warn(size_t n);
char *bb_xasprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Grows vector at index 0, step, 2*step ... to index + step + 1 elements, the
// new part zeroed: element size is size_and_shift >> 8, step 2^(low byte).
void *bb_vector_grow(void *vector, unsigned size_and_shift, int index);
// Keeps text in a ring of four slots; storing a fifth frees the oldest.
char *bb_remember_text(char *text);
// Anonymous and read-only file mappings (OS descriptors); null on failure.
void *bb_mmap_anon(size_t n);
void *bb_xmmap_anon(size_t n);
void *bb_mmap_read(int os_fd, size_t n, off_t offset);
int bb_munmap(void *p, size_t n);

// ---- opening ----
// Open flags are the descriptor table's portable OS_O_* (os_fd.h).
// The text naming the standard input; this pointer (or "-") means descriptor 0.
extern const char bb_msg_standard_input[];
int bb_xopen(const char *path, uint32_t portable_flags);
int bb_open_or_warn(const char *path, uint32_t portable_flags);
int bb_open_or_warn_stdin(const char *path);
int bb_xopen_stdin(const char *path);
// Streams are binary: "r" opens as "rb", so CR bytes reach the applet.
qxfile_t *bb_fopen_or_warn(const char *path, const char *mode);
qxfile_t *bb_fopen_or_warn_stdin(const char *path);
qxfile_t *bb_xfopen_stdin(const char *path);
qxfile_t *bb_xfopen(const char *path, const char *mode);
qxfile_t *bb_xfopen_for_read(const char *path);
qxfile_t *bb_xfopen_for_write(const char *path);
qxfile_t *bb_fopen_for_read(const char *path);
qxfile_t *bb_fopen_for_write(const char *path);
FILE *bb_xfdopen(int os_fd, int write);
int bb_fclose_nonstdin(qxfile_t *f);
qxfile_t *bb_xfreopen(const char *path, const char *mode, qxfile_t *f);

// ---- reading ----
ssize_t bb_safe_read(int fd, void *buf, size_t n);
ssize_t bb_read_retry_eagain(int fd, void *buf, size_t n);
ssize_t bb_full_read(int fd, void *buf, size_t n);
ssize_t bb_read_close(int fd, void *buf, size_t n);
ssize_t bb_open_read_close(const char *path, void *buf, size_t n);
void bb_xread(int fd, void *buf, size_t n);
unsigned char bb_xread_char(int fd);
// Whole input into a NUL-terminated arena buffer of at most *maxsize bytes
// (null or 0: 2147479552); the length goes back into *maxsize.
void *bb_xmalloc_read(int fd, size_t *maxsize);
void *bb_xmalloc_open_read_close(const char *path, size_t *maxsize);
void *bb_xmalloc_xopen_read_close(const char *path, size_t *maxsize);
char *bb_xmalloc_reads(int fd, size_t *maxsize);

// ---- writing ----
ssize_t bb_safe_write(int fd, const void *buf, size_t n);
ssize_t bb_full_write(int fd, const void *buf, size_t n);
void bb_xwrite(int fd, const void *buf, size_t n);
void bb_xwrite_str(int fd, const char *s);
void bb_putchar(int c);
void bb_puts(const char *s);
void bb_putchar_stderr(char c);
ssize_t bb_write_str1(const char *s);
ssize_t bb_write_str2(const char *s);
void bb_die_if_ferror(qxfile_t *f, const char *name);
void bb_die_if_ferror_stdout();

// ---- descriptors ----
void bb_xclose(int fd);
int64_t bb_xlseek(int fd, int64_t offset, int whence);
qxfile_t *bb_xmkstemp(char *tmpl);
int bb_xmkstemp_fd(char *tmpl);  // an OS descriptor from the system library
void bb_xpipe(int fds[2]);
void bb_xrename(const char *from, const char *to);
int bb_rename_or_warn(const char *from, const char *to);
// Performs no descriptor change in this system (it logs that it has none).
void xdup2(int from, int to);
void bb_xmove_fd(int from, int to);
int bb_ndelay_on(int os_fd);
int bb_ndelay_off(int os_fd);
int bb_close_on_exec_on(int os_fd);

// ---- copying between descriptors ----
// size 0: until end of input; > 0: at most size bytes; < 0: |size| bytes,
// and a failed write stops writing while the input is still read. Bytes
// copied (read), or -1.
int64_t bb_copy_fd_core(int src, int dst, int64_t size);
int64_t bb_copy_fd_eof(int src, int dst);
int64_t bb_copy_fd_size(int src, int dst, int64_t size);  // 0 for size 0
// Dies when the count differs from |size| ("short read", or silently when
// the copy failed and has reported already).
void bb_copy_fd_exact_size(int src, int dst, int64_t size);

// ---- line readers (arena buffers; CR bytes kept) ----
// Up to and including a line feed (end given) or a NUL byte (end null); null
// at end of input with nothing read; the length goes into *end.
char *bb_get_chunk(qxfile_t *f, size_t *end);
char *bb_xmalloc_fgets(qxfile_t *f);
char *bb_xmalloc_fgetline(qxfile_t *f);
// A line with its line feed into *buf (arena, grown as needed, *size its
// capacity); its length, or -1 at end of input with nothing read.
ssize_t bb_getline_into(char **buf, size_t *size, qxfile_t *f);
