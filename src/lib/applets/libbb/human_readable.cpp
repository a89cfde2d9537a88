// Human-readable sizes: scaled by 1024 with one decimal and a unit letter,
// or counted in a fixed display unit; texts go to the short-lived ring.
#include <cstdio>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_num.h"

const char *bb_human_size(unsigned long long value, unsigned long block_size, unsigned long display_unit) {
  static const char kUnits[] = "KMGTPEZY";
  char out[32];
  if (value == 0) {
    snprintf(out, sizeof out, "0");
  } else {
    if (block_size > 1) value *= block_size;
    if (display_unit) {
      snprintf(out, sizeof out, "%llu", (value + display_unit / 2) / display_unit);
    } else {
      unsigned frac = 0;
      int unit = -1;  // no unit before the first step
      while (value >= 1024 && unit < (int)sizeof kUnits - 2) {
        frac = (unsigned)(((value % 1024) * 10 + 512) / 1024);
        value /= 1024;
        unit++;
        if (frac >= 10) {  // .95 and above shows as the next whole number
          value++;
          frac = 0;
        }
      }
      char u = unit >= 0 ? kUnits[unit] : '\0';
      if (block_size == 0) {
        if (frac >= 5) value++;
        if (u)
          snprintf(out, sizeof out, "%llu%c", value, u);
        else
          snprintf(out, sizeof out, "%llu", value);
      } else if (unit < 0) {
        snprintf(out, sizeof out, "%llu", value);
      } else {
        snprintf(out, sizeof out, "%llu.%u%c", value, frac, u);
      }
    }
  }
  return bb_remember_text(bb_xstrdup(out));
}
