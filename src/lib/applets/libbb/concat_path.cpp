// Path and name helpers: joining, last components, link targets, canonical
// paths, the shell's name, cached user and group names, terminal names.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_pwd.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_stat.h"

// Builds, splits and resolves path strings, and looks up shell, user, group and terminal names.
// The link functions build on one another: bb_xmalloc_readlink does the raw read and leaves errno
// for its callers, which tell "not a link" and "missing" from real failures by it. Relative link
// targets go through beside(), so they are resolved against the link's own directory. User and
// group names share one pair of tables, which both the arena reset and bb_clear_username_cache
// empty.
char *bb_concat_path_file(const char *path, const char *name) {
  if (path == nullptr) path = "";
  size_t n = strlen(path);
  // An empty path counts as having no slash, so "" with "x" gives "/x"; "/a/" with "//b" gives
  // "/a/b".
  bool slash = n > 0 && path[n - 1] == '/';
  while (*name == '/') name++;
  return bb_xasprintf("%s%s%s", path, slash ? "" : "/", name);
}

char *bb_concat_subpath_file(const char *path, const char *name) {
  // Null here means "skip this entry" to a directory loop, not a failure.
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return nullptr;
  return bb_concat_path_file(path, name);
}

const char *bb_basename(const char *path) {
  const char *s = strrchr(path, '/');
  return s ? s + 1 : path;
}

char *bb_last_component(const char *path) {
  const char *s = strrchr(path, '/');
  if (s == nullptr) return const_cast<char *>(path);
  if (s == path && s[1] == '\0') return const_cast<char *>(path);  // "/" stays "/"
  return const_cast<char *>(s + 1);
}

// Cuts the trailing slashes in the caller's own buffer, then points into it: "/usr/lib//" becomes
// "/usr/lib" and the result is "lib". Stopping at length 1 keeps "/" whole.
char *bb_last_component_strip(char *path) {
  size_t n = strlen(path);
  while (n > 1 && path[n - 1] == '/') path[--n] = '\0';
  return bb_last_component(path);
}

char *bb_last_char_is(const char *s, int c) {
  if (s == nullptr || *s == '\0') return nullptr;
  const char *last = s + strlen(s) - 1;
  // Both sides are compared as unsigned char, so bytes from 0x80 up match even where char is
  // signed.
  return (unsigned char)*last == (unsigned char)c ? const_cast<char *>(last) : nullptr;
}

int bb_is_directory(const char *path, int follow) {
  os_stat_t st;
  int r = follow ? os_stat(path, &st) : os_lstat(path, &st);
  return r == 0 && S_ISDIR(st.mode);
}

const char *bb_skip_dev_prefix(const char *path) {
  const char *p = bb_is_prefixed_with(path, "/dev/");
  return p ? p : path;
}

// ---- links and canonical paths ----

char *bb_xmalloc_readlink(const char *path) {
  size_t size = 0;
  char *buf = nullptr;
  for (;;) {
    size += 80;
    buf = static_cast<char *>(bb_xrealloc(buf, size));
    ssize_t n = readlink(path, buf, size);
    if (n < 0) {
      int err = errno;
      bb_free(buf);
      errno = err;
      return nullptr;
    }
    // readlink cuts silently and adds no terminator, so a full buffer may hold a shortened target.
    // A target of exactly 80 bytes fills the first buffer and is read again with 160, which leaves
    // room for the NUL.
    if ((size_t)n < size) {
      buf[n] = '\0';
      return buf;
    }
  }
}

char *bb_xmalloc_readlink_or_warn(const char *path) {
  char *buf = bb_xmalloc_readlink(path);
  if (buf == nullptr) bb_error_msg("%s: cannot read link: %s", path, errno == EINVAL ? "not a symlink" : strerror(errno));
  return buf;
}

// The directory part of path (through its last "/"), and target after it.
static char *beside(const char *path, const char *target) {
  const char *slash = strrchr(path, '/');
  if (slash == nullptr) return bb_xstrdup(target);
  return bb_xasprintf("%.*s%s", (int)(slash - path + 1), path, target);
}

char *bb_xmalloc_readlink_follow(const char *path) {
  char *cur = bb_xstrdup(path);
  for (int hops = 0; hops <= 20; hops++) {
    char *target = bb_xmalloc_readlink(cur);
    if (target == nullptr) {
      if (errno == EINVAL || errno == ENOENT) return cur;  // no link (any more): the answer
      bb_free(cur);
      return nullptr;
    }
    // An absolute target is used as it is, so next and target are then the same block and must not
    // be freed. A relative one is joined: "/a/b" pointing to "c" gives "/a/c".
    char *next = target[0] == '/' ? target : beside(cur, target);
    if (next != target) bb_free(target);
    bb_free(cur);
    cur = next;
  }
  // After 21 links in a row the chain is taken for a loop.
  bb_free(cur);
  errno = ELOOP;
  return nullptr;
}

char *bb_xmalloc_realpath(const char *path) {
  char buf[4096];
  if (os_realpath(path, buf)[0] == '\0') return nullptr;
  return bb_xstrdup(buf);
}

char *bb_xmalloc_realpath_coreutils(const char *path) {
  char *r = bb_xmalloc_realpath(path);
  if (r || errno != ENOENT) return r;
  // A dangling link: resolve what it points to.
  if (char *target = bb_xmalloc_readlink(path)) {
    char *full = target[0] == '/' ? target : beside(path, target);
    char *res = strcmp(full, path) == 0 ? nullptr : bb_xmalloc_realpath_coreutils(full);
    return res;
  }
  // A missing last component: keep it under the resolved parent.
  char *copy = bb_xstrdup(path);
  size_t n = strlen(copy);
  while (n > 1 && copy[n - 1] == '/') copy[--n] = '\0';
  char *slash = strrchr(copy, '/');
  const char *name = slash ? slash + 1 : copy;
  // "/tmp/new/" has become "/tmp/new" by now, giving dir "/tmp" and name "new"; a bare "new" is
  // looked up under ".". A parent that does not resolve makes the whole result null.
  char *dir = slash == nullptr ? bb_xstrdup(".") : slash == copy ? bb_xstrdup("/") : bb_xstrndup(copy, (size_t)(slash - copy));
  char *parent = bb_xmalloc_realpath(dir);
  if (parent == nullptr) return nullptr;
  return bb_concat_path_file(parent, name);
}

// ---- user facts ----

const char *bb_get_shell_name() {
  const char *s = getenv("SHELL");
  if (s && *s) return s;
  struct passwd *pw = bb_getpwuid(getuid());
  if (pw && pw->pw_shell && *pw->pw_shell) return pw->pw_shell;
  return "/bin/sh";
}

// Names by id, grown four records at a time; the tables live in the arena
// and are forgotten with it.
namespace {

struct name_rec {
  unsigned id;
  char name[28];
};

struct name_cache {
  name_rec *recs = nullptr;
  int count = 0;
};
name_cache g_cache[2];

void forget_names() {
  g_cache[0] = {};
  g_cache[1] = {};
}

// Searches table which (0 users, 1 groups) and adds a record on a miss. The result points into the
// table, which may move when a later miss makes it grow, so it is not for keeping across calls.
const char *cached_name(int which, unsigned id) {
  static bool hooked = bb_lbuf_on_reset(forget_names) == 0;
  (void)hooked;
  name_cache &c = g_cache[which];
  for (int i = 0; i < c.count; i++)
    if (c.recs[i].id == id) return c.recs[i].name;
  // A multiple of four means the table is full: at count 4 it grows to 8 records, at count 0 it
  // gets its first 4.
  if (c.count % 4 == 0) c.recs = static_cast<name_rec *>(bb_xrealloc(c.recs, (size_t)(c.count + 4) * sizeof(name_rec)));
  name_rec &r = c.recs[c.count++];
  r.id = id;
  const char *name = which == 0 ? bb_uid2uname(id) : bb_gid2group(id);
  // An id without a name is stored as its digits, so it too is looked up once.
  bb_safe_strncpy(r.name, name ? name : bb_utoa(id), sizeof r.name);
  return r.name;
}

}  // namespace

const char *bb_get_cached_username(unsigned uid) { return cached_name(0, uid); }
const char *bb_get_cached_groupname(unsigned gid) { return cached_name(1, gid); }

void bb_clear_username_cache() {
  for (auto &c : g_cache) bb_free(c.recs);
  forget_names();
}

char *bb_xmalloc_ttyname(int os_fd) {
  char buf[128];
  if (ttyname_r(os_fd, buf, sizeof buf) != 0) return nullptr;
  return bb_xstrdup(buf);
}
