// Private pieces shared by the file-system sources: path normalising into a
// fixed buffer and link targets as paths.
#pragma once
#include <cstddef>

// Copies and normalises path into out (4096 bytes); false when it does not fit.
bool fs_path_norm(const char *path, char *out);
// A link's target as a path: an absolute target as it is, a relative one
// joined to the directory of the link; 0 or -1.
int fs_readlink_abs(const char *link, char *out, size_t size);
// The link text as stored, always terminated; its length or -1.
int fs_readlink(const char *link, char *out, size_t size);
