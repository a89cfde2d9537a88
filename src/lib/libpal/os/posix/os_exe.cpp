// The running executable's path and directory, read from the kernel's
// link to the process image.
#include "libpal/os/posix/os_exe.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "liblog/log2.h"

// Reads the link to the process image into the caller's buffer; the directory form then cuts that
// text after its last separator.
int os_exe_get_name(char *buf, size_t size) {
  if (buf == nullptr || size == 0) {
    errno = EINVAL;
    return -1;
  }
  ssize_t n = readlink("/proc/self/exe", buf, size);
  // readlink adds no NUL and cuts silently, so a result that fills the buffer counts as too long.
  if (n < 0 || (size_t)n >= size) {
    if (n >= 0) errno = ENAMETOOLONG;
    buf[0] = 0;
    return -1;
  }
  buf[n] = 0;
  return 0;
}

int os_exe_get_dir(char *buf, size_t size) {
  if (os_exe_get_name(buf, size) != 0) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "os_exe_get_name error:");
    return -1;
  }
  char *sep = strrchr(buf, '/');
  char *bsep = strrchr(buf, '\\');
  if (bsep != nullptr && (sep == nullptr || bsep > sep)) sep = bsep;
  // The separator stays: /opt/bin/tool becomes /opt/bin/.
  if (sep != nullptr) sep[1] = 0;
  return 0;
}
