// Giving up and regaining set-user-id and set-group-id privileges. A failed
// change aborts: going on with the wrong ids would be worse.
#include <cstdlib>
#include <grp.h>
#include <unistd.h>

#include "libpal/os/posix/os_proc.h"

namespace {

uid_t g_ruid, g_euid;
gid_t g_rgid, g_egid;
gid_t g_groups[1023];
int g_ngroups = -1;

}  // namespace

void os_priv_drop(int permanent) {
  g_ruid = getuid();
  g_euid = geteuid();
  g_rgid = getgid();
  g_egid = getegid();
  if (!permanent) {
    g_ngroups = getgroups(1023, g_groups);
    if (g_ngroups < 0) abort();
  }
  if (g_euid == 0 && setgroups(1, &g_rgid) != 0) abort();
  if (g_egid != g_rgid) {
    if ((permanent ? setresgid(g_rgid, g_rgid, g_rgid) : setegid(g_rgid)) != 0) abort();
  }
  if (g_euid != g_ruid) {
    if ((permanent ? setresuid(g_ruid, g_ruid, g_ruid) : seteuid(g_ruid)) != 0) abort();
  }
  if (permanent) {
    // The old ids must be out of reach now.
    if (g_egid != g_rgid && (setegid(g_egid) != -1 || getegid() != g_rgid)) abort();
    if (g_euid != g_ruid && (seteuid(g_euid) != -1 || geteuid() != g_ruid)) abort();
  }
}

void os_priv_restore() {
  if (seteuid(g_euid) != 0) abort();
  if (setegid(g_egid) != 0) abort();
  if (g_euid == 0 && g_ngroups >= 0 && setgroups((size_t)g_ngroups, g_groups) != 0) abort();
}
