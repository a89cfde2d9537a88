// Private pieces shared by the file object's sources: the device tables, the
// shared default slots and small path helpers.
#pragma once
#include "libpal/os/posix/os_file.h"

extern os_file_ops_t g_os_file_ops_file;
extern os_file_ops_t g_os_file_ops_stdin;
extern os_file_ops_t g_os_file_ops_stdout;
extern os_file_ops_t g_os_file_ops_stderr;
extern os_file_ops_t g_os_file_ops_null;
extern os_file_ops_t g_os_file_ops_zero;
extern os_file_ops_t g_os_file_ops_random;
extern os_file_ops_t g_os_file_ops_xattr;

// The shared defaults of the pseudo devices.
bool os_file_common_sync(os_handle_t file);
bool os_file_common_truncate(os_handle_t file, int64_t len);
int64_t os_file_common_seek(os_handle_t file, int64_t off, int whence);
int64_t os_file_common_offset(os_handle_t file);
int64_t os_file_common_size(os_handle_t file);
bool os_file_common_ioctl(os_handle_t file, int code, void *rec, int rec_size);

// Error class of an errno value (device control 1).
uint32_t os_file_errno_class(int eno);

// Creates every missing directory in front of the last separator of path.
int os_file_mkdirs_parent(const char *path);

// Writes the device name of path into the information record.
void os_file_dev_name(const char *path, char *out, size_t size);
