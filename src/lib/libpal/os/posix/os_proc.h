// Children without a shell, the single-pipe reads of a child's output, and
// process helpers: root test, device descriptions, keyed command values,
// record locks, user and group ids, privilege changes, memory facts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "libpal/os/posix/os_popen.h"

// os_popen without a shell: the command line is split into an argument
// vector (quote and backslash rules of the command-line parser) and its
// first word is looked up in PATH. A line with an open quote or no word is
// refused with EINVAL. A program that cannot be run ends the child with the
// errno value as its status (ENOENT for a missing one). Close with os_pclose.
os_popen_t *os_popen_noshell(const char *cmd, const char *mode);
// The standard output (or error) read to its end as a new text (os_free), or
// null when nothing came. Both pipes are drained together, so a child that
// fills the other one never stalls; what came on the other pipe meanwhile
// is kept for the other call.
char *os_popen_get_out(os_popen_t *p);
char *os_popen_get_err(os_popen_t *p);

bool os_is_root();

// A description of a device: "PhysicalMemory" for /dev/mem, /dev/pmem and
// /dev/ram; for a disk its model, and "|" and its serial when it has one
// (from the kernel's device attributes: no command is run). Returns 0.
int os_dev_info(void *ignored, char *out, size_t size, const char *device);
// Runs cmd through the shell and finds the output line whose text after '#'
// is key: the text before the '#' (trimmed) goes into out, empty when no
// line has the key. Returns out, or null when cmd could not be started.
char *get_popen_val(const char *cmd, const char *key, char *out, size_t size);

FILE *os_fopen(const char *path, const char *mode);
// A record lock on a byte range: a read lock when the low four bits of
// flags are 1, else a write lock; flag 0x10 fails at once when the range is
// held, else waits. 0 or -1.
int os_file_lock_range(int fd, uint32_t flags, int64_t offset, int64_t length);
int os_file_unlock_range(int fd, uint32_t ignored, int64_t offset, int64_t length);
int os_get_uid(const char *user);  // -1 when unknown
int os_get_admin_gid();            // the group "admin", -1 when it does not exist
// Gives up set-user-id and set-group-id privileges, for good or until
// os_priv_restore; a failure aborts the process.
void os_priv_drop(int permanent);
void os_priv_restore();

// Joins an argument vector into one command line (4096 bytes at most) in
// buf; its length, or -1 (buf emptied) when it does not fit.
int os_argv_to_cmdline(int argc, char *const argv[], char *buf, size_t size);
// Bytes of physical memory; a static text of its size and the page size.
uint64_t os_phys_mem();
const char *os_mem_info_str();
