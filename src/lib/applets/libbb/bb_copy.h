// The file-copying engines shared by cp, mv, ln, rm, du and their kin: copy and
// removal of one path, path kinds, the overwrite prompt and the per-run inode table.
#pragma once
#include <cstdint>

struct os_stat_t;

// ---- copy flags (bb_copy_path and bb_remove_path) ----
enum : uint32_t {
  BB_COPY_PRESERVE = 0x1,       // times, owner and mode of the source
  BB_COPY_FOLLOW = 0x2,         // stat instead of lstat at every level
  BB_COPY_RECURSE = 0x4,        // into directories
  BB_COPY_FORCE = 0x8,          // removal: no prompt, a missing file is no error
  BB_COPY_INTERACTIVE = 0x10,   // prompt before overwriting or removing
  BB_COPY_NO_CLOBBER = 0x20,    // an existing destination stays
  BB_COPY_HARDLINK = 0x40,      // hard links instead of copies
  BB_COPY_SYMLINK = 0x80,       // symbolic links instead of copies
  BB_COPY_FOLLOW_TOP = 0x200,   // stat the top-level source only
  BB_COPY_VERBOSE = 0x2000,
  BB_COPY_UPDATE = 0x4000,      // skip when the destination is not older
  BB_COPY_UNLINK_DEST = 0x40000 // unlink an existing destination first
};

// 0 copied (or skipped as the flags ask), -1 failed (reported).
int bb_copy_path(const char *source, const char *dest, uint32_t flags);
// 0 removed (or declined, or missing under force), -1 failed (reported).
// Directories are walked through their descriptors: a symbolic link is
// removed itself, never followed.
int bb_remove_path(const char *path, uint32_t flags);

// Kind of path through statfn (os_stat or os_lstat): -1 error (errno kept),
// 0 missing, 1 exists, 3 exists and is a directory.
using bb_stat_fn = int (*)(const char *path, os_stat_t *st);
int bb_path_kind(const char *path, bb_stat_fn statfn);
int bb_path_kind_stat(const char *path);

// Reads one line of the standard input after flushing every stream; true
// when its first non-blank character is "y" or "Y".
bool bb_ask_yes();
// Under BB_COPY_INTERACTIVE asks "overwrite"; then unlinks dest. 1 removed,
// 0 the user said no, -1 error ("can't create" with the errno the caller had).
int bb_ask_and_unlink(const char *dest, uint32_t flags);
// The same on name relative to directory descriptor dirfd; shown is the
// text that messages and the prompt name.
int bb_ask_and_unlink_at(int dirfd, const char *name, const char *shown, uint32_t flags);

// ---- the table of copied files (one run of cp, mv or du) ----
// The name stored for st's device and inode ("" for a directory entry), or
// null when it is not in the table.
const char *bb_inode_find(const os_stat_t *st);
void bb_inode_add(const os_stat_t *st, const char *name);
void bb_inode_reset();
