// Conversions of the open-flag dialects (access word and disposition, portable
// open flags, flag words, system open flags) into file-object open flags.
#include <cstring>
#include <fcntl.h>
#include <strings.h>

#include "libpal/os/posix/os_fd.h"
#include "libpal/os/posix/os_file.h"
#include "liblog/log2.h"

uint32_t os_wflag2pf(uint32_t access, uint32_t disposition) {
  constexpr uint32_t kRead = 0x80000000u, kWrite = 0x40000000u, kExec = 0x20000000u;
  bool rd = access & (kRead | kExec), wr = access & kWrite;
  uint32_t f = rd && wr ? (uint32_t)OS_FILE_RDWR : rd ? (uint32_t)OS_FILE_RDONLY : wr ? (uint32_t)OS_FILE_WRONLY : 0u;
  switch (disposition) {
    case 1:  // create new
    case 4:  // open always
      return f | OS_FILE_CREATE;
    case 2:  // create always
      return f | OS_FILE_CREATE | OS_FILE_TRUNC;
    case 5:  // truncate existing
      return f | OS_FILE_TRUNC;
    default:
      return f;
  }
}

uint32_t os_oflag2pf(uint32_t pf) {
  static constexpr uint32_t kAccess[4] = {OS_FILE_RDONLY, OS_FILE_WRONLY, OS_FILE_RDWR, 0};
  uint32_t f = kAccess[pf & OS_O_ACCMODE] | OS_FILE_PORTABLE;
  if (pf & OS_O_CREAT) f |= OS_FILE_CREATE;
  if (pf & OS_O_APPEND) f |= OS_FILE_APPEND;
  if (pf & OS_O_TRUNC) f |= OS_FILE_TRUNC;
  if (pf & OS_O_DIRECT) f |= OS_FILE_DIRECT;
  if (pf & OS_O_FSYNC) f |= OS_FILE_SYNC;
  return f;
}

uint32_t os_sflag2pf(const char *words) {
  if (words == nullptr) return 0;
  uint32_t access = 0, extra = 0;
  const char *p = words;
  while (*p) {
    size_t n = strcspn(p, ",.-");
    char w[64];
    if (n > 0 && n < sizeof w) {
      memcpy(w, p, n);
      w[n] = 0;
      if (strcasecmp(w, "rw") == 0)
        access = OS_FILE_RDWR;
      else if (strcasecmp(w, "readonly") == 0)
        access = OS_FILE_RDONLY;
      else if (strcasecmp(w, "direct") == 0)
        extra |= OS_FILE_DIRECT;
      else if (strcasecmp(w, "sync") == 0)
        extra |= OS_FILE_SYNC;
      else if (strcasecmp(w, "vss") == 0)
        extra |= OS_FILE_VSS;
      else
        PL_LOG(LOG_LV_DBG, "pal", "flags=[%s] not support\n", w);
    } else if (n > 0) {
      PL_LOG(LOG_LV_DBG, "pal", "flags=[%.*s] not support\n", (int)n, p);
    }
    p += n;
    if (*p) p++;
  }
  return access | extra;
}

static constexpr struct {
  uint32_t pf;
  int sys;
} kSysFlags[] = {
    {OS_O_CREAT, O_CREAT},         {OS_O_APPEND, O_APPEND},     {OS_O_TRUNC, O_TRUNC},
    {OS_O_EXCL, O_EXCL},           {OS_O_NOFOLLOW, O_NOFOLLOW}, {OS_O_NONBLOCK, O_NONBLOCK},
    {OS_O_FSYNC, O_FSYNC},         {OS_O_DIRECTORY, O_DIRECTORY}, {OS_O_CLOEXEC, O_CLOEXEC},
};

int os_oflag2sysflag(uint32_t pf) {
  static constexpr int kAccess[4] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDONLY};
  int f = kAccess[pf & OS_O_ACCMODE];
  for (const auto &m : kSysFlags)
    if (pf & m.pf) f |= m.sys;
  return f;
}

uint32_t os_sysflag2oflag(int sys) {
  int acc = sys & O_ACCMODE;
  uint32_t f = acc == O_WRONLY ? OS_O_WRONLY : acc == O_RDWR ? OS_O_RDWR : OS_O_RDONLY;
  for (const auto &m : kSysFlags)
    if ((sys & m.sys) == m.sys) f |= m.pf;
  return f;
}
