// The Lua host's process set-up: start and end of a run (shell library,
// LUA_EXE, LUA_PATH, the archive volume) and the module path entries.
#include <cstdlib>
#include <cstring>

#include "liblog/log2.h"
#include "liblue/luabox.h"
#include "liblue2/lsqlcipher/lsqlcipher.h"
#include "liblue2/lcurl/lcurl.h"
#include "libpal/network/url.h"
#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_env.h"
#include "libpal/os/posix/os_exe.h"
#include "libpal/os/posix/pl_init.h"
#include "libpal/string/path.h"
#include "libpal/string/str_bound.h"
#include "libpal/vfile/qxfile.h"
#include "libsh/libsh_cmd.h"
#include "libvfs/vfs.h"

namespace {

constexpr size_t kPathSize = 4096;
// The library sub-folders searched under every base, the base itself first.
constexpr const char *kSubFolders[] = {"", "base", "socket", "cURL", "luacov", "lunitx", "cliargs", "copas", "webdav", "xavante"};

int g_mark;   // 1 while set up
int g_depth;  // runs in progress: a nested run neither sets up nor tears down
const void *g_archive;
size_t g_archive_size;

}  // namespace

void luabox_set_archive(const void *data, size_t size) {
  g_archive = data;
  g_archive_size = size;
}

int luabox_is_init() { return g_mark; }

void add_env(char *path, const char *base, int min_sep) {
  char dir[kPathSize];
  if (os_exe_get_dir(dir, sizeof dir) != 0) dir[0] = 0;
  if (min_sep > 0) {
    int seps = 0;
    for (const char *p = dir; *p; p++) seps += *p == '/' || *p == '\\';
    if (seps < min_sep) return;
  }
  char root[kPathSize];
  bool is_dir = false;
  if (url_is_vol_path(base)) {
    str_safecopy2(root, sizeof root, base);
  } else {
    is_dir = os_is_dir(base) == 1;
    if (path_is_absolute(base))
      str_safecopy2(root, sizeof root, base);
    else
      str_sprintf_s2(root, sizeof root, "%s/%s", dir, base);
  }
  for (const char *sub : kSubFolders) {
    char d[kPathSize];
    str_sprintf_s2(d, sizeof d, "%s/%s", root, sub);
    size_t n = strlen(d);
    while (n > 0 && d[n - 1] == '/') d[--n] = 0;
    if (is_dir) {
      char real[kPathSize];
      if (os_realpath_s(d, real, sizeof real) == nullptr) real[0] = 0;
      str_safecopy2(d, sizeof d, real);
    }
    // A folder that does not exist gives no entry: an empty one would search the root.
    if (d[0] == 0) continue;
    PL_LOG(LOG_LV_VERB, "lue", "[%s]", d);
    path_fix(d);
    strcat_printf(path, kPathSize, "%s/?.lua;%s/?/init.lua;", d, d);
  }
}

int luabox_mount_zip_vfs(const void *data, size_t size) {
  char url[URL_STORE_SIZE];
  url_mem_fmt(url, data, size);
  url_add_query(url, "mount_fs", "physfs");
  url_add_query(url, "ftype", "zip");
  char mdir[kPathSize] = "";
  int rc = qxfile_vfs_mount(url, mdir);
  PL_LOG(LOG_LV_VERB, "lue", "url=[%s] mdir=[%s]", url, mdir);
  // Without its scripts the host cannot run as built: the mount failure is
  // already logged by the stream layer.
  if (rc < 0) os_exit(1);
  return atoi(mdir);
}

int luabox_init() {
  if (g_depth++ > 0 || g_mark) return 0;
  g_mark = 1;
  libsh_init(nullptr);
  // The virtual file system serves the volumes and archive paths of the
  // stream layer while the run lasts.
  vfs_qxfile_install();
  char exe[kPathSize];
  if (os_exe_get_name(exe, sizeof exe) != 0) exe[0] = 0;
  os_setenv("LUA_EXE", exe, 1);
  char path[kPathSize] = "";
  add_env(path, exe, 0);
  if (g_archive != nullptr) {
    int vol = luabox_mount_zip_vfs(g_archive, g_archive_size);
    if (vol >= 0) {
      char prefix[32];
      str_sprintf_s2(prefix, sizeof prefix, "%d:/", vol);
      add_env(path, prefix, 0);
    }
  }
  strcat_printf(path, sizeof path, ";;");
  os_setenv("LUA_PATH", path, 1);
  return 0;
}

int luabox_exit() {
  if (g_depth > 0 && --g_depth > 0) return 0;  // an inner run ends: the outer one keeps its set-up
  if (!g_mark) return 0;
  g_mark = 0;
  lsqlcipher_cleanup();
  lcurl_cleanup();  // the database library shuts down first, then the transfer library
  libsh_exit();
  // Unmounts the archive volume: its number is free for the next run.
  libvfs_exit();
  return 0;
}
