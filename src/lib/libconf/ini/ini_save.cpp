// Saving an INI dictionary: the whole text goes to a temporary file in the
// target's directory, which replaces the target only once it is complete.
#include <cerrno>
#include <cstdint>

#include "libconf/ini/ini_conf.h"
#include "libconf/ini/iniparser.h"
#include "liblog/log2.h"
#include "libpal/os/posix/os_fs_replace.h"
#include "libpal/vfile/qxfile.h"

// The new file takes the old one's mode and, where allowed, its owner; a new
// one is the owner's only. A link stays and its target gets the text. The
// old file is never written in place, so a failed save leaves it whole.
int ini_save_file(const dictionary *d, const char *path) {
  if (d == nullptr || path == nullptr) return -1;
  os_replace_t out;
  qxfile_t *f = nullptr;
  if (out.open(path, OS_REPLACE_KEEP_ATTR | OS_REPLACE_TEMP_ONLY | OS_REPLACE_SYNC | OS_REPLACE_PRIVATE))
    f = qx_fopen_handle((uintptr_t)out.fd() + 1, QX_DRV_FD, 0, "w");
  if (f == nullptr) {
    PL_LOG(LOG_LV_DBG | LOG_FLAG_ERRNO, "conf", "fopen [%s] err: ", path);
    return -1;
  }
  int err = 0;
  auto step = [&err](bool ok) {
    if (!ok && err == 0) err = errno ? errno : EIO;
  };
  step(qx_fwrite("\xEF\xBB\xBF", 1, 3, f) == 3);
  step(ini_write_all(d, f) == 0);
  step(qx_fflush(f) == 0 && !qx_ferror(f));
  step(qx_fclose(f) == 0);
  if (err == 0 && !out.commit()) err = errno;
  if (err != 0) {
    errno = err;
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "conf", "save [%s] err: ", path);
    return -1;  // the replacement's end removes the temporary
  }
  return 0;
}
