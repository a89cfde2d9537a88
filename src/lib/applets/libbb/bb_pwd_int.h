// Private to the applets' library and its tests: the files the user and
// group reader opens ("/etc/passwd" and "/etc/group" unless changed here).
#pragma once

void bb_pwd_set_files(const char *passwd_path, const char *group_path);
