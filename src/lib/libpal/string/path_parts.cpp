// Parts of a path (name, directory, extension, trailing separator) and the
// tests on paths: absolute, bare name, same path or directory, quoting.
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/string/path.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_line_quote.h"
#include "libpal/string/str_tools_ascii.h"
#include "libpal/utils/pl_random.h"

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

// The last separator of path, NULL without one.
char *last_sep(const char *path) {
  const char *last = nullptr;
  for (const char *p = path; *p; p++)
    if (is_sep(*p)) last = p;
  return const_cast<char *>(last);
}

// A path_fix'ed copy (optionally reduced to its directory); false when the path does not fit.
bool fixed_copy(const char *path, char *out, bool dir) {
  // A NULL or overlong path makes the comparison false, even against itself.
  if (path == nullptr || path_fix_copy(path, out, PL_MAX_PATH) == nullptr) return false;
  if (dir) path_get_dir(out);
  return true;
}

}  // namespace

char *path_get_name(const char *path) {
  if (path == nullptr) return nullptr;
  char *s = last_sep(path);
  // A path ending in a separator has an empty name: "a/b/" yields a pointer to its final NUL.
  return const_cast<char *>(s ? s + 1 : path);
}

char *path_del_name(char *path) {
  if (path == nullptr) return nullptr;
  // Without a separator the path stays whole, unlike in path_get_dir; "/a" becomes empty.
  if (char *s = last_sep(path)) *s = 0;
  return path;
}

char *path_get_dir(char *path) {
  if (path == nullptr) return nullptr;
  char *s = last_sep(path);
  if (s != nullptr)
    s[1] = 0;
  else
    path[0] = 0;
  return path;
}

const char *path_get_dir_s(const char *path) {
  static thread_local char buf[PL_MAX_PATH];
  // Cleared first so that a NULL path gives an empty text; an overlong one does too, as the strict
  // copy empties the buffer.
  buf[0] = 0;
  if (path != nullptr && str_safecopy(buf, sizeof buf, path) == 0) path_get_dir(buf);
  return buf;
}

char *path_del_ext(char *path) {
  if (path == nullptr) return nullptr;
  // Searching only the name keeps dots in directories: "a.d/b" is unchanged, "a.tar.gz" becomes
  // "a.tar", and ".rc" becomes empty.
  if (char *dot = strrchr(path_get_name(path), '.')) *dot = 0;
  return path;
}

char *path_del_sep_tail(char *path) {
  if (path == nullptr) return nullptr;
  size_t n = strlen(path);
  if (n > 1 && path[n - 1] == '/') path[n - 1] = 0;
  return path;
}

int path_ends_with_sep(const char *path) {
  // The empty case must leave here, or the index below would wrap around.
  if (path == nullptr || path[0] == 0) return 0;
  return is_sep(path[strlen(path) - 1]);
}

int path_starts_with_sep(const char *path) { return path != nullptr && is_sep(path[0]); }

int path_is_bare_name(const char *path) { return path != nullptr && last_sep(path) == nullptr; }

int path_is_absolute(const char *path) {
  PL_ASSERT_RET_TAG("pal", path != nullptr, "path", 0);
  if (is_sep(path[0])) return 1;
  // Reading path[1] is within the text because path[0] is a letter, not the NUL. "C:x" counts as
  // absolute too.
  if (qx_ascii::is_alpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return 1;
  return strstr(path, "://") != nullptr || strstr(path, ":\\\\") != nullptr;
}

int path_is_same(const char *a, const char *b) {
  char x[PL_MAX_PATH], y[PL_MAX_PATH];
  // The comparison is textual and case-sensitive: "a//b" equals "a/b", but "a/./b" does not.
  return fixed_copy(a, x, false) && fixed_copy(b, y, false) && strcmp(x, y) == 0;
}

int path_is_same_dir(const char *a, const char *b) {
  char x[PL_MAX_PATH], y[PL_MAX_PATH];
  // "/a/b" and "/a/" match, both reducing to "/a/"; two bare names match as well, since both
  // directories are empty.
  return fixed_copy(a, x, true) && fixed_copy(b, y, true) && strcmp(x, y) == 0;
}

char *path_quote(const char *path, char *out) {
  if (path == nullptr || out == nullptr) return nullptr;
  str_dquote(path, out, PL_MAX_PATH);
  // An empty out signals failure only when there was something to quote.
  return out[0] != 0 || path[0] == 0 ? out : nullptr;
}

char *path_quote_inplace(char *path) {
  // Quoting goes through a second buffer so the source is not overwritten while being read, and a
  // failure leaves path as it was. The caller's buffer must have room for the longer quoted text.
  char tmp[PL_MAX_PATH];
  if (path_quote(path, tmp) == nullptr) return nullptr;
  memcpy(path, tmp, strlen(tmp) + 1);
  return path;
}

char *path_make_unique_name(const char *path, char *out) {
  PL_ASSERT_RET(path && out, nullptr);
  return guid_get_str(out, PL_MAX_PATH);
}
