// Text helpers of the applets: paths and names, lookups in string lists,
// skipping, copying, number texts, hexadecimal, regular expressions and
// backslash escapes. Returned texts live in the "libbb" arena.
#pragma once
#include <cstddef>
#include <cstdint>
#include <regex.h>

// ---- paths and names ----
// path, "/" unless path ends with one, then name without its leading slashes.
char *bb_concat_path_file(const char *path, const char *name);
char *bb_concat_subpath_file(const char *path, const char *name);  // null for "." and ".."
const char *bb_basename(const char *path);
// After the last "/"; a path ending in "/" (only "/" itself here) stays "/".
char *bb_last_component(const char *path);
char *bb_last_component_strip(char *path);  // drops trailing slashes first
char *bb_last_char_is(const char *s, int c);
int bb_is_directory(const char *path, int follow);
const char *bb_skip_dev_prefix(const char *path);
char *bb_xmalloc_readlink(const char *path);
char *bb_xmalloc_readlink_or_warn(const char *path);
char *bb_xmalloc_readlink_follow(const char *path);
char *bb_xmalloc_realpath(const char *path);
// As bb_xmalloc_realpath, but a missing last component is taken through its
// link target or kept as a name under its resolved parent directory.
char *bb_xmalloc_realpath_coreutils(const char *path);
const char *bb_get_shell_name();
const char *bb_get_cached_username(unsigned uid);
const char *bb_get_cached_groupname(unsigned gid);
void bb_clear_username_cache();
char *bb_xmalloc_ttyname(int os_fd);

// ---- lookups ----
char *bb_is_prefixed_with(const char *s, const char *prefix);
char *bb_is_suffixed_with(const char *s, const char *suffix);
int bb_index_in_str_array(const char *const array[], const char *key);
// list: NUL-terminated strings ended by an empty one.
int bb_index_in_strings(const char *list, const char *key);
int bb_index_in_substr_array(const char *const array[], const char *key);
int bb_index_in_substrings(const char *list, const char *key);
const char *bb_nth_string(const char *list, int n);

// ---- skipping and copying ----
char *bb_skip_whitespace(const char *s);
char *bb_skip_non_whitespace(const char *s);
char *bb_skip_identifier(const char *s);
char *bb_safe_strncpy(char *dst, const char *src, size_t size);
char *bb_strcpy_overlap(char *dst, const char *src);
void *bb_mempcpy(void *dst, const void *src, size_t n);
char **bb_skip_dashdash(char **argv);
char *bb_single_argv(char **argv);  // the only operand, or the usage

// ---- number texts ----
// Decimal into buf of size bytes (no NUL, no leading zeros): the end.
char *bb_utoa_to_buf(unsigned n, char *buf, unsigned size);
char *bb_itoa_to_buf(int n, char *buf, unsigned size);
const char *bb_utoa(unsigned n);  // a static 11-byte buffer
const char *bb_itoa(int n);
// Five (or four) characters: the number, or scaled by 1024 with one decimal
// and a unit letter when it does not fit; the character after them is left.
char *bb_smart_ulltoa5(unsigned long long n, char buf[5], const char *scale);
char *bb_smart_ulltoa4(unsigned long long n, char buf[4], const char *scale);
// Lower-case hexadecimal of count bytes at p into buf; the end.
char *bb_bin2hex(char *buf, const char *p, int count);
// Pairs of hexadecimal digits, ":" allowed between pairs: the end in dst, or
// null (errno EINVAL) on a bad digit; errno ERANGE when dst fills up.
char *bb_hex2bin(char *dst, const char *src, int count);
char *bb_strncpy_ifnamsiz(char *dst, const char *src);  // 16 bytes

// ---- regular expressions ----
void bb_xregcomp(regex_t *preg, const char *regex, int flags);
char *bb_regcomp_or_errmsg(regex_t *preg, const char *regex, int flags);

// ---- backslash escapes ----
// *ptr just after a backslash: the byte the sequence stands for, with *ptr
// moved past it (or left where it was for a sequence that is no escape).
char bb_process_escape_sequence(const char **ptr);
char *bb_unescape_in_place(char *dst, const char *src);
