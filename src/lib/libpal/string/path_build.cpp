// Building a path from a directory and a name, strictly bounded: a result
// that does not fit leaves an empty text, never a cut path.
#include "libpal/string/path_build.h"
#include "libpal/string/str_escape.h"

#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/string/str_bound.h"

static bool is_sep(char c) { return c == '/' || c == '\\'; }

char *path_build2(char *out, size_t size, const char *dir, const char *name) {
  PL_ASSERT_TAG("pal", out != nullptr, "opath!=NULL");
  PL_ASSERT_TAG("pal", dir != nullptr, "path!=NULL");
  PL_ASSERT_TAG("pal", name != nullptr, "file!=NULL");
  if (is_sep(name[0])) name++;
  if (out != dir && str_safecopy(out, size, dir) != 0) return out;
  size_t n = strlen(out);
  if ((n == 0 || !is_sep(out[n - 1])) && str_safecat(out, size, "/") != 0) return out;
  str_safecat(out, size, name);
  return out;
}

char *path_build(char *out, const char *dir, const char *name) { return path_build2(out, PL_MAX_PATH, dir, name); }

char *path_build_unescape_name(char *out, const char *dir, const char *escaped_name) {
  PL_ASSERT_TAG("pal", out != nullptr, "opath!=NULL");
  PL_ASSERT_TAG("pal", dir != nullptr, "path!=NULL");
  PL_ASSERT_TAG("pal", escaped_name != nullptr, "file!=NULL");
  char name[PL_MAX_PATH];
  int len = 0;
  size_t n = strlen(dir);
  bool sep = n > 0 && is_sep(dir[n - 1]);
  // The decoded name may hold a NUL; the path ends there, as a C path would.
  if (str_unescape_cstr_buf(escaped_name, name, sizeof name, &len) != 0 ||
      n + (sep ? 0 : 1) + strlen(name) >= PL_MAX_PATH) {
    PL_LOG(LOG_LV_ERR, "pal", "path=[%s] escape_name=[%s] error: too long!!", dir, escaped_name);
    pl_dump_stack();
    out[0] = 0;
    return out;
  }
  return path_build2(out, PL_MAX_PATH, dir, name);
}
