// The speed meter: totals, average and current speed of a long operation on
// one status line of the standard output, redrawn at most once a second;
// and the range check of integer settings.
#pragma once
#include <cstdint>

#include "libpal/os/posix/os_mutex.h"

enum : uint32_t { SPEED_READ_FILE = 1, SPEED_ITEM_INC = 2, SPEED_WATCH_VAR = 3, SPEED_DL_FILE = 4 };

struct speed_param_t {
  uint32_t mode;  // 0 is taken as 1
  uint64_t total; // expected total, 0 unknown
  const char *suffix;
};

struct speed_ctx_t {
  uint32_t mode;
  const char *suffix;  // not owned
  uint64_t total, all;
  uint64_t window;     // since the last redraw; mode 3: the last value seen
  uint64_t start_ms, last_ms;
  double max_speed, cur_speed, avg_speed;
  char max_text[16], now_text[16], avg_text[16];
  uint32_t line_len;   // of the last line written, 0 before the first
  mutex_t lock;
};

// The mode names scripts use, by code.
const char *speed_mode_name(uint32_t mode);

speed_ctx_t *speed_open(const speed_param_t *param);
void speed_show(speed_ctx_t *m, uint64_t value);
void speed_update(speed_ctx_t *m, uint64_t value);
void speed_show_final(speed_ctx_t *m);
void speed_close(speed_ctx_t *m);
const char *speed_now_str(speed_ctx_t *m);
const char *speed_max_str(speed_ctx_t *m);
const char *speed_avg_str(speed_ctx_t *m);

// value when min <= value and (max == 0 or value <= max); else def, with a
// warning naming the setting (none when name is null).
int var_int_check(int value, const char *name, int min, int max, int def);
