// Private pieces of the ls applet: option bits, the entry record, the run
// state, and the sorting, listing and per-entry output shared by its files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "applets/fileutils/fu_out.h"
#include "applets/libbb/bb_getopt.h"
#include "libpal/os/posix/os_stat.h"

// ---- option bits (letter order, then the long-only options) ----
// "+": operands end the options, as on the platform the applet was made for.
inline constexpr char kLsOpts[] =
    "^+Cadi1lgnsxAkFpRQctuSXrvLHhT:w:\0"
    "nl:gl:\xffl:t-S:S-t:H-L:L-H:C-xl:x-Cl:l-xC:C-1:1-C:x-1:1-x:c-u:u-c:w+";
enum : uint32_t {
  LS_C = bb_opt_bit(kLsOpts, 'C'),
  LS_A_ALL = bb_opt_bit(kLsOpts, 'a'),
  LS_D = bb_opt_bit(kLsOpts, 'd'),
  LS_I = bb_opt_bit(kLsOpts, 'i'),
  LS_1 = bb_opt_bit(kLsOpts, '1'),
  LS_L = bb_opt_bit(kLsOpts, 'l'),
  LS_G = bb_opt_bit(kLsOpts, 'g'),
  LS_N = bb_opt_bit(kLsOpts, 'n'),
  LS_S_BLOCKS = bb_opt_bit(kLsOpts, 's'),
  LS_X_ACROSS = bb_opt_bit(kLsOpts, 'x'),
  LS_A_ALMOST = bb_opt_bit(kLsOpts, 'A'),
  LS_F = bb_opt_bit(kLsOpts, 'F'),
  LS_P = bb_opt_bit(kLsOpts, 'p'),
  LS_R_RECURSE = bb_opt_bit(kLsOpts, 'R'),
  LS_Q = bb_opt_bit(kLsOpts, 'Q'),
  LS_CTIME = bb_opt_bit(kLsOpts, 'c'),
  LS_T = bb_opt_bit(kLsOpts, 't'),
  LS_U = bb_opt_bit(kLsOpts, 'u'),
  LS_S_SIZE = bb_opt_bit(kLsOpts, 'S'),
  LS_X_EXT = bb_opt_bit(kLsOpts, 'X'),
  LS_R_REVERSE = bb_opt_bit(kLsOpts, 'r'),
  LS_FOLLOW = bb_opt_bit(kLsOpts, 'L'),
  LS_FOLLOW_OPS = bb_opt_bit(kLsOpts, 'H'),
  LS_H = bb_opt_bit(kLsOpts, 'h'),
  LS_W = bb_opt_bit(kLsOpts, 'w'),
  LS_FULL_TIME = 1u << 28,
  LS_DIRS_FIRST = 1u << 29,
  LS_COLOR = 1u << 30,
};
static_assert(LS_W == 1u << 27 && LS_H == 1u << 25 && LS_X_EXT == 1u << 20, "letter order of kLsOpts");

// One listed name. Invariant: mode is the one the listing uses (followed or
// not); lmode is the entry's own (lstat) mode, 0 when it was not read.
struct ls_entry_t {
  std::string name;      // as shown
  std::string fullname;  // the path it is reached by
  uint32_t mode = 0, lmode = 0;
  bool followed = false;
  uint64_t size = 0;
  os_timespec_t time{};  // modification, access (-u) or status-change (-c) time
  uint64_t ino = 0, blocks = 0, nlink = 0;
  uint32_t uid = 0, gid = 0;
};

// Reset at the start of every run.
struct ls_run_t {
  uint32_t opts = 0;
  bool color = false;
  bool safe_text = false;  // output is a terminal: texts taken as read go through the printable conversion
  int exit_code = 0;
  bool headers = false;    // two or more operands
  bool shown = false;      // something was printed already
  unsigned width = 79;
  int64_t now = 0;
  fu_out out;
};

// Fills e from the stat record st (as the listing uses it).
void ls_fill(ls_run_t &run, ls_entry_t &e, const os_stat_t &st);
void ls_sort(const ls_run_t &run, std::vector<ls_entry_t *> &v);
// Sorts and prints a group of entries in the run's layout.
void ls_show_group(ls_run_t &run, std::vector<ls_entry_t *> &v);
// One entry; the number of characters printed.
int ls_list_one(ls_run_t &run, const ls_entry_t &e);
