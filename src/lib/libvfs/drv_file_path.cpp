// Joining paths of a file-driver mount onto its root so that they stay
// inside it, whatever ".." components or symbolic links they meet.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_stat.h"
#include "libpal/string/path_build.h"
#include "libvfs/drv_file_int.h"

namespace {

int deny(fs_mnt_t *m, const char *path) {
  VERROR_SET(m->err, VERR_ACCESS_DENIED, "path [%s] leaves the mount's root", path);
  errno = EACCES;
  return -1;
}

bool is_inside(std::string_view real, std::string_view real_root) {
  if (real_root == "/") return true;
  if (real.substr(0, real_root.size()) != real_root) return false;
  return real.size() == real_root.size() || real[real_root.size()] == '/';
}

}  // namespace

int fs_join(fs_mnt_t *m, const char *path, char *out, bool follow) {
  out[0] = 0;
  if (path == nullptr) {
    errno = EINVAL;
    return fs_err(m);
  }
  // Lexical step: "." and empty components go, ".." takes one back.
  std::string rel;
  std::string_view rest(path);
  while (!rest.empty()) {
    size_t cut = rest.find_first_of("/\\");
    std::string_view c = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (rel.empty()) return deny(m, path);
      size_t slash = rel.rfind('/');
      rel.erase(slash == std::string::npos ? 0 : slash);
      continue;
    }
    if (!rel.empty()) rel += '/';
    rel.append(c);
  }
  size_t root_len = strlen(m->root);
  if (root_len + rel.size() >= PL_MAX_PATH) {
    errno = ENAMETOOLONG;
    return fs_err(m);
  }
  memcpy(out, m->root, root_len);
  memcpy(out + root_len, rel.c_str(), rel.size() + 1);

  // Link step: the deepest existing component the operation goes through
  // must resolve inside the root. A root that does not exist holds nothing.
  char real_root[PL_MAX_PATH], real[PL_MAX_PATH];
  if (*os_realpath_s(m->root, real_root, sizeof real_root) == 0) return 0;
  std::string p(out);
  if (!follow) p.erase(p.size() - (rel.size() - (rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1)));
  os_stat_t st;
  while (p.size() > root_len && os_lstat(p.c_str(), &st) != 0) {
    size_t slash = p.rfind('/', p.size() - 2);
    p.erase(slash + 1);
  }
  if (p.size() <= root_len) return 0;
  // A dangling link fails to resolve: it could point anywhere once created.
  if (*os_realpath_s(p.c_str(), real, sizeof real) == 0 || !is_inside(real, real_root)) return deny(m, path);
  return 0;
}
