// Host facts read from the system. The cached texts are filled on first use
// without a lock: a race fills them twice with the same value.
#include "libpal/os/posix/pl_host.h"

#include <fnmatch.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "liblog/log2.h"
#include "libpal/string/str_bound.h"

int os_get_cpu_num() {
  static int count = 0;
  if (count == 0) {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n <= 0) n = sysconf(_SC_NPROCESSORS_CONF);
    count = n > 0 ? (int)n : 1;
  }
  return count;
}

const char *os_get_cpu_name() {
  static char name[256];
  if (name[0] == 0) str_sprintf_s2(name, sizeof name, "unkown cpu [%u Core]", (unsigned)os_get_cpu_num());
  return name;
}

int os_get_info(char *buf, size_t size) {
  struct utsname u;
  if (uname(&u) != 0) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "uname error: ");
    return -1;
  }
  str_sprintf_s2(buf, size, "%s %s %s %s %s %s", u.sysname, u.nodename, u.release, u.version, u.machine, "");
  return 0;
}

const char *os_get_arch() {
  static char arch[16];
  if (arch[0] == 0) {
    struct utsname u;
    if (uname(&u) != 0) {
      PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "uname error: ");
      return "unkown";
    }
    str_safecopy2(arch, sizeof arch, fnmatch("i??6", u.machine, 0) == 0 ? "x86" : u.machine);
  }
  return arch;
}

const char *os_get_ver() {
  static char ver[64];
  return ver[0] ? ver : "unkown linux";
}

// The "btime" line of /proc/stat holds the boot time in seconds.
uint64_t os_boot_time_ms() {
  FILE *f = fopen("/proc/stat", "re");
  if (f == nullptr) return 0;
  char line[256];
  uint64_t ms = 0;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "btime ", 6) == 0) {
      ms = strtoull(line + 6, nullptr, 10) * 1000u;
      break;
    }
  fclose(f);
  return ms;
}
