// Test helpers for crond: a crontab directory to work in (the process moves
// into it for the test), a passwd and group fixture, and calendar times.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "applets/libbb/bb_pwd_int.h"
#include "applets/miscutils/crond_int.h"
#include "applets/miscutils/miscutils.h"
#include "applets_libbb/bb_fixture.h"
#include "applets_libbb/tmpdir.h"

// The users of the fixture: "me" is the user the tests run as, so that its
// files pass the owner check without privileges; root and alice are others.
class CrondDir {
 public:
  CrondDir() {
    char buf[4096];
    old_cwd_ = getcwd(buf, sizeof buf) ? buf : "/";
    home_ = db_.path() + "/home";
    mkdir(home_.c_str(), 0755);
    std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    db_.Write("passwd", "root:x:0:0:root:/root:/bin/sh\n"
                        "me:x:" + uid + ":" + gid + ":me:" + home_ + ":/bin/sh\n"
                        "alice:x:4242:4242:alice:/home/alice:/bin/sh\n");
    db_.Write("group", "staff:x:4300:me,alice\n");
    passwd_ = db_ / "passwd";
    group_ = db_ / "group";
    bb_pwd_set_files(passwd_.c_str(), group_.c_str());  // kept, not copied
    chmod(dir_.path().c_str(), 0755);
    if (chdir(dir_.path().c_str()) != 0) ADD_FAILURE() << "chdir";
    st.dir = dir_.path();
    st.dir_abs = dir_.path();
    st.default_shell = "/bin/sh";
  }
  ~CrondDir() {
    if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    bb_pwd_set_files(nullptr, nullptr);
  }
  // Writes a crontab (or any file) of the directory with the given mode.
  std::string Write(const std::string &name, const std::string &text, mode_t mode = 0600) {
    std::string p = dir_.Write(name, text);
    chmod(p.c_str(), mode);
    return p;
  }
  const std::string &path() const { return dir_.path(); }
  const std::string &home() const { return home_; }
  crond_state st;

 private:
  TmpDir dir_, db_;
  std::string old_cwd_, home_, passwd_, group_;
};

// The time of a calendar minute in UTC (the tests' time zone).
inline time_t At(int year, int mon, int mday, int hour, int min, int sec = 0) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = mday;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  return timegm(&tm);
}

inline struct tm TmAt(int year, int mon, int mday, int hour, int min) {
  time_t t = At(year, mon, mday, hour, min);
  struct tm tm;
  gmtime_r(&t, &tm);
  return tm;
}

inline bool IsRoot() { return geteuid() == 0; }
