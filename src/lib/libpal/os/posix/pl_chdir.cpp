// Change of a per-mount working directory, resolved as text; only the final
// result is checked on disk.
#include "libpal/os/posix/pl_chdir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "liblog/log2.h"
#include "libpal/basic/verror.h"
#include "libpal/string/path.h"
#include "libpal/string/str_bound.h"

// Both inputs are fixed up in local copies before out is written, so out may be the same buffer as
// cur.
char *os_chdir_resolve(const char *cur, const char *arg, char *out, size_t size) {
  if (cur == nullptr || arg == nullptr || out == nullptr || size == 0) return nullptr;
  char c[PL_MAX_PATH], a[PL_MAX_PATH];
  if (path_fix_copy(cur, c, sizeof c) == nullptr || path_fix_copy(arg, a, sizeof a) == nullptr) return nullptr;
  if (strcmp(a, ".") == 0) return str_safecopy(out, size, c) == 0 ? out : nullptr;
  if (strcmp(a, "..") == 0) {
    // The trailing separator goes first so that the last name is what gets cut: "/a/b/" becomes
    // "/a/b", then "/a/".
    if (strcmp(c, "/") != 0) path_get_dir(path_del_sep_tail(c));
    return str_safecopy(out, size, c) == 0 ? out : nullptr;
  }
  if (a[0] == '/') return str_safecopy(out, size, a) == 0 ? out : nullptr;
  char joined[PL_MAX_PATH];
  if (path_realpath_str(a, c, joined) == nullptr) return nullptr;
  return str_safecopy(out, size, joined) == 0 ? out : nullptr;
}

int os_chdir_mt(char *cur, const char *arg) {
  char to[PL_MAX_PATH];
  if (os_chdir_resolve(cur, arg, to, sizeof to) == nullptr) {
    PL_LOG(LOG_LV_ERR, "pal", "realpath_mt [%s] failed", arg ? arg : "");
    return -1;
  }
  if (strcmp(to, "/") != 0) {
    struct stat st;
    // Clearing errno lets a zero below mean that stat succeeded but found something other than a
    // directory.
    errno = 0;
    bool dir = stat(to, &st) == 0 && S_ISDIR(st.st_mode);
    if (!dir) {
      if (errno == 0) os_verr_set(VERR_NOT_A_DIRECTORY);
      // Logging may change errno, so the reason is kept for the caller.
      int eno = errno;
      PL_LOG(LOG_LV_ERR, "pal", "dir [%s] is_failed", to);
      errno = eno;
      return -1;
    }
  }
  // Stored only after the check, so a failed change leaves cur as it was.
  str_safecopy2(cur, PL_MAX_PATH, to);
  return 0;
}
