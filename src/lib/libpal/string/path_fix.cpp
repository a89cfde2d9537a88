// Separator normal forms of paths: '/' everywhere, runs collapsed, the
// file-URL prefix dropped, DOS drive letters made portable, device names.
#include <cstring>

#include "liblog/log2.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/string/path.h"
#include "libpal/string/str_bound.h"

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Turns from into to and collapses runs of to, in place; returns the new length.
size_t collapse(char *p, char from, char to) {
  size_t o = 0;
  for (size_t i = 0; p[i] != 0; i++) {
    char c = p[i] == from ? to : p[i];
    // Comparing with the last character written, not the last one read, lets mixed runs collapse
    // as well: with to '/', "a\/b" gives "a/b".
    if (c == to && o > 0 && p[o - 1] == to) continue;
    p[o++] = c;
  }
  p[o] = 0;
  return o;
}

// Puts '/' in front and '_' in place of the colon at index 1 ("X:..." to "/X_..."), within size bytes.
bool drive_fix(char *p, size_t size) {
  size_t n = strlen(p);
  // Room is needed for the n characters, one more in front and the NUL: with 4096 bytes the
  // longest text accepted has 4094 characters.
  if (n + 2 > size) {
    PL_LOG(LOG_LV_ERR, "pal", "path=[%s] buf_size=%u: no room for the drive form\n", p, static_cast<unsigned>(size));
    return false;
  }
  // The shift overlaps itself, hence memmove, and n + 1 takes the NUL along. The colon moves from
  // index 1 to 2, so "C:/a" ends as "/C_/a".
  memmove(p + 1, p, n + 1);
  p[0] = '/';
  p[2] = '_';
  return true;
}

bool fix_dos(char *p, size_t size) {
  size_t n = collapse(p, '\\', '/');
  // Done before the drive tests, so "C:/" is first cut to "C:" and ends as "/C_".
  if (n > 1 && p[n - 1] == '/') p[--n] = 0;
  // This form keeps its length, so size plays no part; the character before the colon may be
  // anything, not just a letter.
  if (n >= 3 && p[0] == '/' && p[2] == ':') {  // glob "/?:*"
    p[2] = '_';
    return true;
  }
  if (n >= 2 && p[1] == ':') return drive_fix(p, size);  // glob "?:*"
  return true;
}

}  // namespace

char *path_fix(char *path) {
  if (path == nullptr) return nullptr;
  for (char *p = path; *p; p++)
    if (*p == '\\') *p = '/';
  if (strncmp(path, "file://", 7) == 0) memmove(path, path + 7, strlen(path + 7) + 1);
  collapse(path, '/', '/');
  return path;
}

char *path_fix_copy(const char *path, char *out, size_t size) {
  if (path == nullptr || out == nullptr) return nullptr;
  if (str_safecopy(out, size, path) != 0) return nullptr;
  return path_fix(out);
}

char *path_fix_dos(char *path) {
  if (path == nullptr) return nullptr;
  return fix_dos(path, PL_MAX_PATH) ? path : nullptr;
}

char *path_fix_dos_copy(const char *path, char *out, size_t size) {
  if (path == nullptr || out == nullptr) return nullptr;
  if (str_safecopy(out, size, path) != 0) return nullptr;
  // By now out holds the collapsed copy without its drive form, so it is emptied rather than left
  // half converted.
  if (!fix_dos(out, size)) {
    out[0] = 0;
    return nullptr;
  }
  return out;
}

char *path_dos_drive_fix(char *path) {
  // Nothing tests for a colon here: whatever stands at index 1 becomes '_', so the caller must
  // know that it has a drive path.
  if (path == nullptr || path[0] == 0 || path[1] == 0) return path;  // no second character to replace
  return drive_fix(path, PL_MAX_PATH) ? path : nullptr;
}

char *path_del_dup_sep(char *path) { return path_del_dup_sep_chr(path, '/'); }

char *path_del_dup_sep_chr(char *path, int sep) {
  if (path == nullptr) return nullptr;
  char to = static_cast<char>(sep);
  collapse(path, to == '/' ? '\\' : '/', to);
  return path;
}

wchar_t *path_wdel_dup_sep(wchar_t *path) {
  if (path == nullptr) return nullptr;
  size_t o = 0;
  for (size_t i = 0; path[i] != 0; i++) {
    wchar_t c = path[i] == L'/' ? L'\\' : path[i];
    if (c == L'\\' && o > 0 && path[o - 1] == L'\\') continue;
    path[o++] = c;
  }
  path[o] = 0;
  return path;
}

int path_count_sep(const char *path) {
  int n = 0;
  if (path != nullptr)
    for (; *path; path++) n += is_sep(*path);
  return n;
}

int path_is_win_device(const char *path) {
  if (path == nullptr) return 0;
  static const char *const kDevices[] = {"\\\\.\\", "\\\\?\\", "\\\\\\", "\\\\", "\\"};
  for (const char *d : kDevices) {
    size_t i = 0;
    for (; d[i] != 0 && path[i] != 0; i++)
      if ((path[i] == '/' ? '\\' : path[i]) != d[i]) break;
    // Both texts must end together, so only the bare prefix matches: "//./" does, "//./x" does
    // not.
    if (d[i] == 0 && path[i] == 0) return 1;
  }
  return 0;
}
