// Working directories kept as texts (one per mount of the virtual file
// system): resolving a change-directory argument against such a directory.
#pragma once
#include <cstddef>

// "." gives cur; ".." its parent with the trailing separator ("/" stays
// "/"); an absolute argument itself; anything else joined onto cur with "."
// and ".." resolved. Returns out, or null when the result does not fit.
char *os_chdir_resolve(const char *cur, const char *arg, char *out, size_t size);
// Resolves arg against cur (a buffer of 4096 bytes) and, when the result is
// "/" or an existing directory, stores it in cur; 0 or -1 (errno set).
int os_chdir_mt(char *cur, const char *arg);
