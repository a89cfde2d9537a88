// The applets' own reader of "/etc/passwd" and "/etc/group": lookups by name
// and number, sequential reading, name/number conversions with fatal forms,
// group lists, strict number conversions and a growing current-directory
// query. Results live in the "libbb" arena, one block per database, valid
// until the next lookup in the same database.
#pragma once
#include <cstddef>
#include <cstdint>
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>

struct passwd *bb_getpwnam(const char *name);
struct group *bb_getgrnam(const char *name);
struct passwd *bb_getpwuid(uid_t uid);
struct group *bb_getgrgid(gid_t gid);
struct passwd *bb_getpwent();
void bb_setpwent();
void bb_endpwent();
void bb_endgrent();
// The lookup into buffer (record and texts); ERANGE when it is too small.
// Returns the error number (0 also when nothing was found, the file missing
// included: *result null).
int bb_getpwnam_r(const char *name, char *buffer, size_t size, struct passwd **result);

struct passwd *bb_xgetpwnam(const char *name);  // "unknown user %s"
struct group *bb_xgetgrnam(const char *name);   // "unknown group %s"
struct passwd *bb_xgetpwuid(uid_t uid);         // "unknown uid %u"
struct group *bb_xgetgrgid(gid_t gid);          // "unknown gid %u"
const char *bb_xuid2uname(uid_t uid);
const char *bb_xgid2group(gid_t gid);
long bb_xuname2uid(const char *name);
long bb_xgroup2gid(const char *name);
const char *bb_uid2uname(uid_t uid);  // null when unknown
const char *bb_gid2group(gid_t gid);
// The name, or the number's decimal text (a shared static buffer).
const char *bb_uid2uname_utoa(uid_t uid);
const char *bb_gid2group_utoa(gid_t gid);
// A strict unsigned decimal text is the number itself, else name_to_id(text).
unsigned long bb_get_ug_id(const char *text, long (*name_to_id)(const char *));

// gid first, then every other group of "/etc/group" that lists user.
gid_t *bb_group_list(const char *user, gid_t gid, int *count);
int bb_initgroups(const char *user, gid_t gid);
// Copies the list when *count is large enough (its length), else -1; *count
// receives the length needed.
int bb_getgrouplist(const char *user, gid_t gid, gid_t *groups, int *count);

// Strict conversions with the 32-bit widths of long on the platform the
// applets were written for. The first character (after "-" for the signed
// forms) must be a letter or digit, else ERANGE and all ones; text after the
// number: a letter or digit (or an overflow) ERANGE and all ones, anything
// else EINVAL with the number kept.
unsigned long long bb_strto_ull(const char *s, char **end, int base);
long long bb_strto_ll(const char *s, char **end, int base);
uint32_t bb_strto_ul(const char *s, char **end, int base);
int32_t bb_strto_l(const char *s, char **end, int base);

// The current directory in buf (arena, grown as needed), or null after
// reporting "getcwd" with the error text.
char *bb_xrealloc_getcwd_or_warn(char *buf);
