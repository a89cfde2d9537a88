// Saving an INI dictionary: the whole text goes to a temporary file in the
// target's directory, which replaces the target only once it is complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "libconf/ini/ini_conf.h"
#include "libconf/ini/iniparser.h"
#include "liblog/log2.h"
#include "libpal/vfile/qxfile.h"

namespace {

// The file that a save replaces: a symbolic link is followed, so the link
// stays and its target gets the new text.
std::string save_target(const char *path) {
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char *real = realpath(path, nullptr)) {
      std::string t(real);
      free(real);
      return t;
    }
  }
  return path;
}

}  // namespace

int ini_save_file(const dictionary *d, const char *path) {
  if (d == nullptr || path == nullptr) return -1;
  std::string target = save_target(path);
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  std::string tmp_s = target + ".XXXXXX";
  std::vector<char> tmp(tmp_s.begin(), tmp_s.end());
  tmp.push_back(0);
  qxfile_t *f = qx_mkstemp(tmp.data());
  if (f == nullptr) {
    PL_LOG(LOG_LV_DBG | LOG_FLAG_ERRNO, "conf", "fopen [%s] err: ", path);
    return -1;
  }
  int fd = qx_fileno(f);
  int err = 0;
  auto step = [&err](bool ok) {
    if (!ok && err == 0) err = errno ? errno : EIO;
  };
  // The new file takes the old one's mode and, where allowed, its owner.
  step(fchmod(fd, exists ? (st.st_mode & 07777) : 0600) == 0);
  // Only a privileged process may give the file away; otherwise the saver
  // owns the new file and the text still goes in.
  if (exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
    int rc = fchown(fd, st.st_uid, st.st_gid);
    (void)rc;
  }
  step(qx_fwrite("\xEF\xBB\xBF", 1, 3, f) == 3);
  step(ini_write_all(d, f) == 0);
  step(qx_fflush(f) == 0 && !qx_ferror(f));
  step(fsync(fd) == 0);
  step(qx_fclose(f) == 0);
  if (err == 0 && rename(tmp.data(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    errno = err;
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "conf", "save [%s] err: ", path);
    unlink(tmp.data());
    return -1;
  }
  return 0;
}
