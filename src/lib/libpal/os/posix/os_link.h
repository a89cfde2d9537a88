// Links, special files, modes and owners: one system call each, its result
// returned (0, or -1 with errno set).
#pragma once
#include <cstdint>
#include <sys/types.h>

int os_mknod(const char *path, int mode, uint64_t device);
int os_mkfifo(const char *path, int mode);
int os_symlink(const char *target, const char *path);
int os_link(const char *old_path, const char *new_path);
int os_chmod(const char *path, int mode);
// This platform cannot change the mode of a link itself: a link gives -1
// with EOPNOTSUPP, other files are changed as by os_chmod.
int os_lchmod(const char *path, int mode);
int os_chown(const char *path, uint32_t uid, uint32_t gid);
int os_lchown(const char *path, uint32_t uid, uint32_t gid);
