// Building paths in place and resolving them: the system's realpath, and the
// textual absolute form that removes "." and ".." without touching the disk.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "liblog/log2.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/string/path.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_tools_ascii.h"

static_assert(PL_MAX_PATH >= PATH_MAX, "realpath writes up to PATH_MAX bytes");

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

// At most this many components are remembered for ".."; the output is cut at the next one.
constexpr int kMaxDepth = 4095;

// Bounded output of path_realpath_str.
struct Out {
  char *buf;
  size_t len = 0;
  bool over = false;
  void add(const char *s, size_t n) {
    if (over) return;
    if (n >= PL_MAX_PATH - len) {
      over = true;
      return;
    }
    memcpy(buf + len, s, n);
    len += n;
  }
};

}  // namespace

char *path_append(char *path, const char *name) {
  if (path == nullptr || name == nullptr) return nullptr;
  path_build2(path, PL_MAX_PATH, path, name);
  return path[0] != 0 ? path : nullptr;
}

char *path_add_sep_not_exist_tail(char *path) {
  if (path == nullptr) return nullptr;
  size_t len = strlen(path);
  if (len > 0 && is_sep(path[len - 1])) return path;
  PL_ASSERT_RET_TAG("pal", len + 2 <= PL_MAX_PATH, "len+2<=PL_MAX_PATH", nullptr);
  path[len] = '/';
  path[len + 1] = 0;
  return path;
}

char *path_realpath(const char *path, char *out) {
  if (out == nullptr) return nullptr;
  out[0] = 0;
  if (path == nullptr) return nullptr;
  if (realpath(path, out) == nullptr) {
    out[0] = 0;
    return nullptr;
  }
  return out;
}

char *path_realpath_str(const char *path, const char *base, char *out) {
  if (out == nullptr) return nullptr;
  out[0] = 0;
  if (path == nullptr) return nullptr;

  char full[PL_MAX_PATH];
  if (path_is_absolute(path)) {
    if (str_safecopy(full, sizeof full, path) != 0) return nullptr;
  } else {
    char cwd[PL_MAX_PATH];
    if (base == nullptr) {
      if (getcwd(cwd, sizeof cwd) == nullptr) {
        PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "getcwd failed: ");
        return nullptr;
      }
      base = cwd;
    }
    path_build(full, base, path);
    if (full[0] == 0) return nullptr;
  }
  path_fix(full);

  Out o{out};
  const char *p = full;
  if (qx_ascii::is_alpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    o.add(p, 2);
    p += 2;
  }
  const bool absolute = *p == '/';  // ".." never climbs above its root
  if (absolute) {
    o.add(p, 1);
    p++;
  }
  size_t starts[kMaxDepth];   // where each written component begins
  int depth = 0;
  while (*p != 0 && !o.over) {
    const char *end = strchrnul(p, '/');
    size_t n = static_cast<size_t>(end - p);
    const char *next = *end ? end + 1 : end;
    if (n == 0 || (n == 1 && p[0] == '.')) {
      // skipped
    } else if (n == 2 && p[0] == '.' && p[1] == '.') {
      if (depth > 0) {
        o.len = starts[--depth];
      } else if (!absolute) {
        o.add("../", 3);  // a relative path keeps what it cannot remove
      }
    } else {
      if (depth == kMaxDepth) break;
      starts[depth++] = o.len;
      o.add(p, static_cast<size_t>(next - p));  // the component and the '/' after it
    }
    p = next;
  }
  if (o.over) {
    PL_LOG(LOG_LV_ERR, "pal", "path=[%s]: resolved path too long\n", full);
    out[0] = 0;
    return nullptr;
  }
  if (o.len == 0) o.add("./", 2);
  out[o.len] = 0;
  return out;
}
