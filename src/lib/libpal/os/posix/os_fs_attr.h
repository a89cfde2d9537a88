// Creating files, directories and links with given attributes (mode, owner,
// times), on paths or on open file objects.
#pragma once
#include <cstdint>

struct os_file_t;

struct os_file_attr_t {
  const char *link;  // the target of a link kind
  uint32_t kind;     // as in os_stat_t; 0x200 marks a junction
  uint32_t mode;
  uint32_t mode2;    // used instead of mode when kind has 0x800
  uint32_t uid, gid;
  uint64_t atime, mtime, ctime;  // whole seconds
};

// Mode, owner (kind 0x800 with uid and gid 0: the caller's real ids), then
// access and modification times; a link gets owner and times only. 0 or -1.
int os_path_set_attr(const char *path, const os_file_attr_t *attr);
int os_file_apply_attr(os_file_t *f, const os_file_attr_t *attr);
// A directory kind makes the directories; a link kind replaces what is at
// path by a link to attr->link (junctions are refused); anything else
// creates or empties the file. The attributes are applied after. 0 or -1.
int os_create_file_or_dir(const char *path, const os_file_attr_t *attr);
// A double-NUL list: a path alone as above; path, "X", name makes that
// extended attribute (empty).
int os_create_file_or_dir_xattr(const char *list, const os_file_attr_t *attr);
