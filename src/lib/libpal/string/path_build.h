// Building a path from a directory and a name.
#pragma once
#include <cstddef>

enum { PL_MAX_PATH = 4096 };

// out = dir, a '/' unless dir ends with a separator, then name without one
// leading separator. Returns out; a result that does not fit empties out.
char *path_build2(char *out, size_t size, const char *dir, const char *name);
// path_build2 with PL_MAX_PATH bytes.
char *path_build(char *out, const char *dir, const char *name);
// out = dir, a '/' when needed, then the name decoded from backslash
// escapes. A result beyond PL_MAX_PATH is logged and empties out.
char *path_build_unescape_name(char *out, const char *dir, const char *escaped_name);
