// The speed meter: amounts and speeds updated under the meter's lock, a
// rate-limited redraw of one carriage-return line, and the text getters.
#include "libpal/utils/speed.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/pl_clock.h"
#include "libpal/string/str_duration.h"
#include "libpal/string/str_size.h"
#include "libpal/utils/speed_int.h"
#include "libpal/vfile/qxfile.h"

namespace {

// Turns reported amounts into an average, a current and a peak speed. speed_open notes the start
// time; speed_show and speed_update then take the lock and feed show_imp, which holds the speeds
// back until a second has passed since the last refresh. speed_show also redraws the line, while
// speed_update only keeps the figures for the text getters. speed_close finishes a line that was
// drawn and frees the context. var_int_check stands apart and uses no meter.
uint64_t (*g_now)() = os_mclock_ms;

// Indexed by mode code, so the order must follow the SPEED_ values; slot 0 only fills the gap
// below code 1.
constexpr const char *kModeNames[] = {nullptr, "read_file_mode", "item_inc_mode", "watch_var_mode", "dl_file_mode"};

// The trailing blank separates the percentage from what follows, so an unknown total leaves no
// gap. 1 of 3 gives "33.33% ".
std::string percent_text(const speed_ctx_t *m) {
  if (m->total == 0) return "";
  if (m->all >= m->total) return "100% ";
  char b[32];
  snprintf(b, sizeof b, "%.2f%% ", 100.0 * (double)m->all / (double)m->total);
  return b;
}

void draw(speed_ctx_t *m) {
  char line[128], a[32], b[32];
  std::string pct = percent_text(m);
  switch (m->mode) {
    case SPEED_READ_FILE:
      snprintf(line, sizeof line, "\r%sall=%llubytes (%s) avg=%s now=%s", pct.c_str(), (unsigned long long)m->all,
               str_size_fmt_s(m->all, 0), str_speed_fmt(m->avg_speed, a, sizeof a),
               str_speed_fmt(m->cur_speed, b, sizeof b));
      break;
    case SPEED_ITEM_INC:
    case SPEED_WATCH_VAR:
      snprintf(line, sizeof line, "\r%sall=%llu (%s) speed=%llu B/S (%s)", pct.c_str(), (unsigned long long)m->all,
               str_count_fmt((int64_t)m->all, a, sizeof a), (unsigned long long)m->cur_speed,
               str_count_fmt((int64_t)m->cur_speed, b, sizeof b));
      break;
    case SPEED_DL_FILE: {
      // An unknown total shows a full bar without a percentage. Each bar cell stands for 2%,
      // rounded down: 90 of 200 is 45%, so 22 cells are filled.
      double p = m->total == 0 ? 100.0 : (m->all >= m->total ? 100.0 : 100.0 * (double)m->all / (double)m->total);
      int bars = (int)(p * 0.5);
      std::string bar(50, ' ');
      for (int i = 0; i < bars && i < 50; i++) bar[i] = '=';
      snprintf(line, sizeof line, "\r%s %s [%s] %s", str_size_fmt_s(m->total, 0), str_speed_fmt(m->cur_speed, a, sizeof a),
               bar.c_str(), pct.c_str());
      break;
    }
    default:
      PL_LOG(LOG_LV_CRIT, "pal", "mode error\n");
      return;
  }
  std::string text = line;
  if (m->suffix) text += m->suffix;
  if (text.size() > sizeof line - 1) text.resize(sizeof line - 1);  // the line's bound cuts a long suffix
  size_t len = text.size();
  // The carriage return does not erase the old line, so a shorter one is padded: 35 characters
  // after 40 get 5 blanks. line_len keeps the unpadded length, as the rest is already blank on
  // screen.
  if (len < m->line_len) text.append(m->line_len - len, ' ');
  qx_fwrite(text.data(), 1, text.size(), qx_stdout);
  qx_fflush(qx_stdout);
  m->line_len = (uint32_t)len;
}

// Updates the amounts with value (unless final), then, at most once a second
// or when final, the speeds; draws when asked.
void show_imp(speed_ctx_t *m, uint64_t value, bool final, bool do_draw) {
  if (!final) {
    if (m->mode == SPEED_WATCH_VAR) {
      // A watched value below the stored one is ignored, since the unsigned subtraction below
      // would wrap to a huge amount.
      if (value < m->window) return;
      m->all = value;
      uint64_t last = m->window;
      m->window = value - last;
    } else {
      m->all += value;
      m->window += value;
    }
  }
  uint64_t now = g_now();
  // last_ms is 0 until the first refresh, which lets the first call through at once.
  if (m->last_ms != 0 && now - m->last_ms < 1000 && !final) {
    if (m->mode == SPEED_WATCH_VAR) m->window = value;  // between calls: the last value seen
    return;
  }
  if (m->last_ms == 0) m->last_ms = now;
  // Whole seconds, at least one.
  uint64_t elapsed = (now - m->start_ms) / 1000, interval = (now - m->last_ms) / 1000;
  // Raising zero to one avoids a division by zero on early calls. With 6000 counted over 2500 ms,
  // the interval is 2 and the speed 3000.
  if (elapsed == 0) elapsed = 1;
  if (interval == 0) interval = 1;
  m->avg_speed = (double)m->all / (double)elapsed;
  uint64_t win = m->window;
  m->cur_speed = (double)win / (double)interval;
  if (m->cur_speed > m->max_speed) m->max_speed = m->cur_speed;
  // A watched variable keeps its total as the base for the next difference; the other modes start
  // counting again from zero.
  m->window = m->mode == SPEED_WATCH_VAR ? m->all : 0;
  m->last_ms = now;
  if (do_draw) draw(m);
}

// In a mode that is not handled here buf comes back unchanged, so a text field never written stays
// empty from the zeroed allocation.
const char *speed_text(speed_ctx_t *m, double v, char *buf, bool all_modes) {
  if (m->mode == SPEED_READ_FILE || (all_modes && m->mode == SPEED_DL_FILE)) return str_speed_fmt(v, buf, 16);
  if (m->mode == SPEED_ITEM_INC || (all_modes && m->mode == SPEED_WATCH_VAR)) return str_count_fmt((int64_t)v, buf, 16);
  return buf;
}

}  // namespace

void speed_set_clock(uint64_t (*now_ms)()) { g_now = now_ms ? now_ms : os_mclock_ms; }

const char *speed_mode_name(uint32_t mode) { return mode >= 1 && mode <= 4 ? kModeNames[mode] : nullptr; }

// A null param means file-read mode with no total and no suffix. The suffix pointer is kept and
// read at each draw, so its text must outlive the meter.
speed_ctx_t *speed_open(const speed_param_t *param) {
  auto *m = static_cast<speed_ctx_t *>(os_malloc0(sizeof(speed_ctx_t)));
  if (m == nullptr) return nullptr;
  m->mode = param && param->mode ? param->mode : SPEED_READ_FILE;
  m->total = param ? param->total : 0;
  m->suffix = param ? param->suffix : nullptr;
  m->start_ms = g_now();
  mutex_init(&m->lock);
  return m;
}

void speed_show(speed_ctx_t *m, uint64_t value) {
  mutex_guard_t g(&m->lock);
  show_imp(m, value, false, true);
}

void speed_update(speed_ctx_t *m, uint64_t value) {
  mutex_guard_t g(&m->lock);
  show_imp(m, value, false, false);
}

void speed_show_final(speed_ctx_t *m) {
  mutex_guard_t g(&m->lock);
  show_imp(m, 0, true, true);
}

void speed_close(speed_ctx_t *m) {
  if (m == nullptr) return;
  // A meter that was only updated has line_len 0 and closes without output. The final draw takes
  // the lock itself, so it must come before mutex_exit and the caller must not hold the lock.
  if (m->line_len != 0) {
    speed_show_final(m);
    qx_fwrite("\n", 1, 1, qx_stdout);
    qx_fflush(qx_stdout);
  }
  mutex_exit(&m->lock);
  os_free(m);
}

const char *speed_now_str(speed_ctx_t *m) {
  // After more than two seconds without a refresh the stored speed is stale, so a stalled
  // operation reads as "0". The text lives in the context and is overwritten by the next call.
  if (g_now() - m->last_ms > 2000) {
    strcpy(m->now_text, "0");
    return m->now_text;
  }
  return speed_text(m, m->cur_speed, m->now_text, true);
}

const char *speed_max_str(speed_ctx_t *m) { return speed_text(m, m->max_speed, m->max_text, false); }
const char *speed_avg_str(speed_ctx_t *m) { return speed_text(m, m->avg_speed, m->avg_text, false); }

int var_int_check(int value, const char *name, int min, int max, int def) {
  if (value >= min && (max == 0 || value <= max)) return value;
  if (name != nullptr) {
    // A rejected value that is not below min can only be above a nonzero max. def is returned as
    // given, without a range check of its own.
    if (value < min) PL_LOG(LOG_LV_WARN, "pal", "[%s]=%d < min=%d fix=%d", name, value, min, def);
    else PL_LOG(LOG_LV_WARN, "pal", "[%s]=%d > max=%d fix=%d", name, value, max, def);
  }
  return def;
}
