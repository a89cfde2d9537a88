// ls output: the entry record from a stat record, the sort order, the
// column layout of a group and the text of one entry (long format, sizes,
// colours, quoting, link targets and type indicators).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "applets/fileutils/ls_int.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_num.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/bb_utf8.h"

void ls_fill(ls_run_t &run, ls_entry_t &e, const os_stat_t &st) {
  e.mode = st.mode;
  e.size = st.size;
  e.time = (run.opts & LS_CTIME) ? st.ctime : (run.opts & LS_U) ? st.atime : st.mtime;
  e.ino = st.ino;
  e.blocks = st.blocks;
  e.nlink = st.nlink;
  e.uid = st.uid;
  e.gid = st.gid;
}

namespace {

// From the first "." to the end; names without one have an empty extension.
const char *extension(const std::string &name) {
  size_t dot = name.find('.');
  return dot == std::string::npos ? "" : name.c_str() + dot;
}

// Negative, zero or positive as a sorts before, with or after b (before -r).
int compare(uint32_t opts, const ls_entry_t &a, const ls_entry_t &b) {
  if (opts & LS_DIRS_FIRST) {
    bool da = S_ISDIR(a.mode), db = S_ISDIR(b.mode);
    if (da != db) return da ? -1 : 1;
  }
  int r = 0;
  if (opts & LS_S_SIZE) {
    r = a.size > b.size ? -1 : a.size < b.size ? 1 : 0;
  } else if (opts & LS_T) {
    if (a.time.sec != b.time.sec) r = a.time.sec > b.time.sec ? -1 : 1;
    else if (a.time.nsec != b.time.nsec) r = a.time.nsec > b.time.nsec ? -1 : 1;
  } else if (opts & LS_X_EXT) {
    r = strcmp(extension(a.name), extension(b.name));
  }
  if (r == 0) r = strcoll(a.name.c_str(), b.name.c_str());
  return r;
}

// attribute;colour of a file type (index: the mode's type bits).
constexpr unsigned kAttr[16] = {1, 0, 1, 7, 1, 7, 1, 7, 0, 7, 1, 7, 1, 7, 7, 1};
constexpr unsigned kColor[16] = {31, 35, 35, 37, 34, 37, 35, 35, 0, 37, 36, 37, 35, 37, 37, 32};

void put_color(ls_run_t &run, uint32_t mode) {
  unsigned t = (mode & S_IFMT) >> 12;
  if (S_ISREG(mode) && (mode & 0111))
    run.out.put("\033[1;32m", 7);
  else
    run.out.printf("\033[%u;%um", kAttr[t], kColor[t]);
}

char indicator(uint32_t opts, uint32_t mode) {
  if (S_ISDIR(mode)) return '/';
  if (!(opts & LS_F)) return 0;
  if (S_ISREG(mode) && (mode & 0111)) return '*';
  if (S_ISFIFO(mode)) return '|';
  if (S_ISLNK(mode)) return '@';
  if (S_ISSOCK(mode)) return '=';
  return 0;
}

// A text taken as read (a quoted name, a link target): on a terminal it goes
// through the printable conversion, so control bytes never reach it.
const char *safe(const ls_run_t &run, const char *text) {
  return run.safe_text ? bb_printable_string(nullptr, text, 0, 0) : text;
}

// The columns the name takes, with the backslashes of -Q but not its quotes.
unsigned name_width(uint32_t opts, const std::string &name) {
  bb_uni_stat_t st;
  bb_printable_string(&st, name.c_str(), 0, 0);
  unsigned w = st.unicode_width;
  if (opts & LS_Q)
    for (char c : name) w += c == '"' || c == '\\';
  return w;
}

// The quoted name: a backslash before every double quote and backslash.
std::string quoted(const std::string &name) {
  std::string q;
  q.reserve(name.size() + 2);
  q += '"';
  for (char c : name) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  q += '"';
  return q;
}

// "month day hh:mm " for times within about six months (and 899 seconds
// ahead), else "month day  year ".
int put_time(ls_run_t &run, const os_timespec_t &t) {
  time_t sec = (time_t)t.sec;
  if (run.opts & LS_FULL_TIME) {
    struct tm tm;
    char buf[64];
    if (localtime_r(&sec, &tm) == nullptr || strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &tm) == 0)
      snprintf(buf, sizeof buf, "%lld", (long long)t.sec);
    return run.out.printf("%s ", buf);
  }
  char text[64];
  if (ctime_r(&sec, text) == nullptr || strlen(text) < 25) snprintf(text, sizeof text, "??? ??? ?? ??:??:?? ????\n");
  int64_t age = run.now - t.sec;
  if (age <= 15767999 && age >= -899) return run.out.printf("%.12s ", text + 4);
  char *nl = strchr(text + 20, '\n');
  if (nl) *nl = ' ';
  return run.out.printf("%.7s%6s", text + 4, text + 20);
}

}  // namespace

void ls_sort(const ls_run_t &run, std::vector<ls_entry_t *> &v) {
  const uint32_t opts = run.opts;
  const bool rev = opts & LS_R_REVERSE;
  std::stable_sort(v.begin(), v.end(), [opts, rev](const ls_entry_t *a, const ls_entry_t *b) {
    int r = compare(opts, *a, *b);
    return rev ? r > 0 : r < 0;
  });
}

int ls_list_one(ls_run_t &run, const ls_entry_t &e) {
  const uint32_t opts = run.opts;
  fu_out &o = run.out;
  int n = 0;
  if (opts & LS_I) n += o.printf("%7llu ", (unsigned long long)e.ino);
  if (opts & LS_S_BLOCKS) {
    if (opts & LS_H)
      n += o.printf("%7s ", bb_human_size(e.blocks * 512, 1, 0));
    else
      n += o.printf("%6llu ", (unsigned long long)(e.blocks / 2));
  }
  if (opts & LS_L) {
    n += o.printf("%4lu ", (unsigned long)e.nlink);
    if (opts & LS_N) {
      if (opts & LS_G)
        n += o.printf("%-8u ", e.gid);
      else
        n += o.printf("%-8u %-8u ", e.uid, e.gid);
    } else {
      if (opts & LS_G)
        n += o.printf("%-8s ", bb_get_cached_groupname(e.gid));
      else
        n += o.printf("%-8s %-8s ", bb_get_cached_username(e.uid), bb_get_cached_groupname(e.gid));
    }
    n += put_time(run, e.time);
  }
  if (run.color) {
    uint32_t type = e.lmode;
    if (e.followed) {
      os_stat_t st;
      type = os_lstat(e.fullname.c_str(), &st) == 0 ? st.mode : e.mode;
    }
    put_color(run, type);
  }
  if (opts & LS_Q) {
    std::string q = quoted(e.name);
    o.put(safe(run, q.c_str()));
  } else {
    o.put(bb_printable_string(nullptr, e.name.c_str(), 0, 0));
  }
  n += (int)name_width(opts, e.name) + ((opts & LS_Q) ? 2 : 0);
  if (run.color) o.put("\033[m", 3);
  char ind = indicator(opts, e.mode);
  if ((opts & LS_L) && S_ISLNK(e.mode)) {
    if (char *target = bb_xmalloc_readlink_or_warn(e.fullname.c_str())) {
      o.put(" -> ", 4);
      n += 4;
      uint32_t tmode = 0;
      if (opts & (LS_F | LS_P) || run.color) {
        os_stat_t st;
        if (os_stat(e.fullname.c_str(), &st) == 0) tmode = st.mode;
        ind = indicator(opts, tmode);
      }
      if (run.color) put_color(run, tmode);
      bb_uni_stat_t st;
      const char *shown = run.safe_text ? bb_printable_string(&st, target, 0, 0) : target;
      o.put(shown);
      n += run.safe_text ? (int)st.unicode_width : (int)strlen(target);
      if (run.color) o.put("\033[m", 3);
      bb_free(target);
    }
  }
  if ((opts & (LS_F | LS_P)) && ind) {
    o.put(ind);
    n++;
  }
  return n;
}

void ls_show_group(ls_run_t &run, std::vector<ls_entry_t *> &v) {
  ls_sort(run, v);
  const uint32_t opts = run.opts;
  if (opts & (LS_L | LS_1)) {
    for (const ls_entry_t *e : v) {
      ls_list_one(run, *e);
      run.out.put('\n');
    }
    return;
  }
  if (v.empty()) return;
  unsigned widest = 0;
  for (const ls_entry_t *e : v) widest = std::max(widest, name_width(opts, e->name));
  unsigned colw = widest + 2;
  if (opts & LS_Q) colw += 2;
  if (opts & LS_S_BLOCKS) colw += 5;
  if (opts & LS_I) colw += 8;
  unsigned cols = run.width / colw;
  if (cols < 2) cols = 1;
  size_t count = v.size();
  size_t rows = (count + cols - 1) / cols;
  for (size_t r = 0; r < rows; r++) {
    int pos = 0;
    bool first = true;
    for (size_t c = 0; c < cols; c++) {
      size_t i = (opts & LS_X_ACROSS) ? r * cols + c : c * rows + r;
      if (i >= count) continue;
      if (!first) {
        int start = (int)(c * colw);
        run.out.blanks(start - pos);
        pos = std::max(pos, start);
      }
      first = false;
      pos += ls_list_one(run, *v[i]);
    }
    run.out.put('\n');
  }
}
