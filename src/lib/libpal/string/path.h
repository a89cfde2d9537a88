// Paths as texts of at most PL_MAX_PATH bytes: separator normal forms ('/' and '\' both read as separators),
// DOS drive paths, the parts of a path, building onto a directory, and textual and on-disk resolution.
#pragma once
#include <cstddef>

#include "libpal/string/path_build.h"  // PL_MAX_PATH, path_build2, path_build

// ---- separators and normal forms: in place unless said otherwise; each returns the path ----
// '\' to '/', a leading "file://" removed, runs of '/' collapsed (a path of only '/' becomes "/").
char *path_fix(char *path);
// Copy into out, then path_fix; NULL (out emptied, logged) when the path does not fit.
char *path_fix_copy(const char *path, char *out, size_t size);
// '\' to '/', runs of '/' collapsed, a trailing '/' removed (but "/" stays); "/X:..." becomes "/X_..." and
// "X:..." becomes "/X_...". The in-place form needs a PL_MAX_PATH buffer (the drive form grows by one);
// NULL (unchanged, logged) when the result does not fit.
char *path_fix_dos(char *path);
char *path_fix_dos_copy(const char *path, char *out, size_t size);
// "X:..." becomes "/X_..." in a PL_MAX_PATH buffer; NULL (unchanged, logged) when it does not fit.
char *path_dos_drive_fix(char *path);
// The other separator turned into sep ('/' for the first form), runs of sep collapsed.
char *path_del_dup_sep(char *path);
char *path_del_dup_sep_chr(char *path, int sep);
// Wide form: '/' to '\', runs of '\' collapsed.
wchar_t *path_wdel_dup_sep(wchar_t *path);
int path_count_sep(const char *path);
// True for "\\.\", "\\?\", "\\\", "\\" and "\" (with '/' read as '\').
int path_is_win_device(const char *path);

// ---- parts and tests ----
char *path_get_name(const char *path);  // after the last separator, or the whole path
char *path_del_name(char *path);        // cut at the last separator, which goes
char *path_get_dir(char *path);         // cut after the last separator, which stays; empty without one
// path_get_dir of a copy, in a per-thread buffer of PL_MAX_PATH bytes: use it at once.
const char *path_get_dir_s(const char *path);
char *path_del_ext(char *path);      // the last component cut at its last '.'
char *path_del_sep_tail(char *path); // one trailing '/' removed unless the path is one character
int path_ends_with_sep(const char *path);
int path_starts_with_sep(const char *path);
int path_is_bare_name(const char *path);
// Begins with '/' or '\', or a letter and ':', or holds "://" or ":\\"; a NULL path is a failed check.
int path_is_absolute(const char *path);
int path_is_same(const char *a, const char *b);      // equal after path_fix
int path_is_same_dir(const char *a, const char *b);  // directories (path_get_dir) equal after path_fix
// str_dquote into PL_MAX_PATH bytes; NULL (out emptied) when the quoted path does not fit.
char *path_quote(const char *path, char *out);
char *path_quote_inplace(char *path);
// A new GUID text in out (PL_MAX_PATH bytes); the path itself only names the
// file the text is meant for. Returns out.
char *path_make_unique_name(const char *path, char *out);

// ---- building and resolving (buffers of PL_MAX_PATH bytes) ----
// path_build2 in place; NULL (path emptied, logged) when the result does not fit.
char *path_append(char *path, const char *name);
// An empty path becomes "/"; a path not ending with a separator gets '/'. NULL (unchanged, logged) when
// there is no room for it.
char *path_add_sep_not_exist_tail(char *path);
// The system's realpath (links resolved on disk) into out; NULL (out emptied) when it fails.
char *path_realpath(const char *path, char *out);
// Textual absolute form: a relative path is built onto base (NULL: the working directory), then "." and
// empty components go and ".." removes the last component; above the root an absolute path stays at "/",
// a relative one keeps "../". An empty result is "./". NULL (out emptied) when it does not fit.
char *path_realpath_str(const char *path, const char *base, char *out);
