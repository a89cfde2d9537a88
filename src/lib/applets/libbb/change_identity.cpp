// Becoming another user: supplementary groups from the applets' own group
// reader, then the group id, then the user id; any failure is fatal.
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "applets/libbb/bb_pwd.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"
#include "liblog/log2.h"

void bb_xsetgid(gid_t gid) {
  if (setgid(gid) != 0) bb_simple_perror_msg_and_die("setgid");
}

void bb_xsetuid(uid_t uid) {
  if (setuid(uid) != 0) bb_simple_perror_msg_and_die("setuid");
}

void bb_xsetegid(gid_t gid) {
  if (setegid(gid) != 0) bb_simple_perror_msg_and_die("setegid");
}

void bb_xseteuid(uid_t uid) {
  if (seteuid(uid) != 0) bb_simple_perror_msg_and_die("seteuid");
}

// Groups are set first: once the ids are given up they cannot be set.
void change_identity(const struct passwd *pw) {
  if (bb_initgroups(pw->pw_name, pw->pw_gid) != 0) {
    if (!(errno == ENOSYS && pw->pw_uid == getuid())) {
      log2_printf(nullptr, LOG_LV_ERR, "tag", "src/lib/applets/libbb/change_identity", 56, "change_identity",
                  "can't set groups");
      exit(1);
    }
  }
  bb_xsetgid(pw->pw_gid);
  bb_xsetuid(pw->pw_uid);
}
