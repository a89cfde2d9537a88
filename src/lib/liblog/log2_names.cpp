// Level vocabularies of the logger (configuration names, display names,
// syslog words) and the prefix flag words.
#include <cstdio>
#include <cstring>

#include "liblog/log2_impl.h"
#include "libpal/basic/verror.h"
#include "libpal/string/str_bound.h"

namespace {

// Translates levels to and from words through three tables over the same seven levels, and parses
// the prefix flag words into a bit mask. Parsing a level gives a negative number for an unknown
// name, which callers such as log2_ioctl test before they store it. Bad words are reported
// directly on the standard error, not through the logger.
constexpr idname_t kLevelNames[] = {{LOG_LV_CRIT, "crit"}, {LOG_LV_ERR, "err"},  {LOG_LV_WARN, "warn"},
                                    {LOG_LV_NOTI, "noti"}, {LOG_LV_INFO, "info"}, {LOG_LV_DBG, "dbg"},
                                    {LOG_LV_VERB, "verb"}};
constexpr idname_t kPrefixNames[] = {{LOG_LV_CRIT, "CRIT"}, {LOG_LV_ERR, "ERROR"}, {LOG_LV_WARN, "WARN"},
                                     {LOG_LV_NOTI, "NOTI"}, {LOG_LV_INFO, "INFO"},  {LOG_LV_DBG, "DEBUG"},
                                     {LOG_LV_VERB, "VERB"}};
// Several levels share a word here, such as crit and err, so this table serves only the
// level-to-word direction.
constexpr idname_t kSyslogNames[] = {{LOG_LV_CRIT, "error"},  {LOG_LV_ERR, "error"}, {LOG_LV_WARN, "warning"},
                                     {LOG_LV_NOTI, "warning"}, {LOG_LV_INFO, "info"}, {LOG_LV_DBG, "debug"},
                                     {LOG_LV_VERB, "debug"}};

// N is deduced from the array, so the count passed on follows the table when a row is added.
template <size_t N>
const char *name_of(int id, const idname_t (&table)[N]) {
  return idname_get(id, table, (int)N);  // an unknown id reads "unkown(%d)"
}

template <size_t N>
int id_of(const char *name, const idname_t (&table)[N]) {
  return idname_find(name, table, (int)N);
}

}  // namespace

int log_level_2_int(const char *name) {
  int v = id_of(name, kLevelNames);
  if (v < 0) fprintf(stderr, "error: invalid level [%s]\n", name ? name : "");
  return v;
}

const char *log_level_2_str(int level) { return name_of(level, kLevelNames); }

int log_prefix_2_int(const char *name) {
  int v = id_of(name, kPrefixNames);
  if (v < 0) fprintf(stderr, "error: invalid prefix [%s]\n", name ? name : "");
  return v;
}

const char *log_prefix_2_str(int level) { return name_of(level, kPrefixNames); }
const char *log_syslog_2_str(int level) { return name_of(level, kSyslogNames); }

const char *log_level_list() { return "verb|dbg|info|noti|warn|err|crit"; }

const char *log_level_table_text() {
  static char text[128];
  // An empty first byte means the text is not built yet; later calls return the same static
  // buffer.
  if (text[0] == 0)
    str_sprintf_s2(text, sizeof text, "log.verb=%d\nlog.dbg=%d\nlog.info=%d\nlog.noti=%d\nlog.warn=%d\nlog.err=%d\nlog.crit=%d",
             LOG_LV_VERB, LOG_LV_DBG, LOG_LV_INFO, LOG_LV_NOTI, LOG_LV_WARN, LOG_LV_ERR, LOG_LV_CRIT);
  return text;
}

// Words apply in order, starting from the colour bit. "time_ms" clears the
// plain-time bit and "time" sets it, so the plain time shows unless time_ms
// came after the last time.
unsigned log_flags_2_int(const char *words) {
  unsigned flags = LOG_PF_COLOUR;
  if (words == nullptr) return flags;
  const char *p = words;
  while (*p) {
    const char *e = strchr(p, '|');
    size_t n = e ? (size_t)(e - p) : strlen(p);
    char w[64];
    // A word of 64 characters or more is not copied and w stays unset, so each comparison below
    // tests fits first and such a word ends up in the error branch.
    bool fits = n < sizeof w;
    if (fits) {
      memcpy(w, p, n);
      w[n] = 0;
    }
    if (n == 0) {
      // empty piece between bars: nothing to apply
    } else if (fits && strcmp(w, "no_colour") == 0) {
      flags &= ~LOG_PF_COLOUR;
    } else if (fits && strcmp(w, "time") == 0) {
      flags |= LOG_PF_TIME;
    } else if (fits && strcmp(w, "time_ms") == 0) {
      // log_body shows milliseconds only while the plain-time bit is clear. "time|time_ms"
      // therefore ends with LOG_PF_TIME_MS alone, while "time_ms|time" ends with both bits and
      // shows whole seconds.
      flags = (flags & ~LOG_PF_TIME) | LOG_PF_TIME_MS;
    } else if (fits && strcmp(w, "func") == 0) {
      flags |= LOG_PF_FUNC;
    } else if (fits && strcmp(w, "tid") == 0) {
      flags |= LOG_PF_TID;
    } else if (fits && strcmp(w, "tid_name") == 0) {
      flags |= LOG_PF_TID_NAME;
    } else if (fits && strcmp(w, "file") == 0) {
      flags |= LOG_PF_FILE | LOG_PF_FILE_BASE;
    } else {
      // Printed from p by length, since w may not hold the word. The words after it still apply.
      fprintf(stderr, "Invalid tags: [%.*s]\n", (int)n, p);
    }
    if (!e) break;
    p = e + 1;
  }
  return flags;
}
