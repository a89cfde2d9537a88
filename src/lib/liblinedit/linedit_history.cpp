// History of accepted lines: a ring of 256 slots, browsing from an edit,
// pattern matching, the numbered dump and loading and saving as text.
#include <cstring>

#include "liblinedit/linedit_impl.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_tools.h"

namespace {

// Slot of index i is i modulo 256; write counts every line ever stored.
char g_slots[LX_HISTORY_SLOTS][LX_HISTORY_TEXT];
uint32_t g_write = 0;

uint32_t oldest_kept() { return g_write > LX_HISTORY_SLOTS ? g_write - LX_HISTORY_SLOTS : 0; }

void store(const char *line) {
  str_safecopy2(g_slots[g_write % LX_HISTORY_SLOTS], LX_HISTORY_TEXT, line);
  g_write++;
}

// The first history motion after typing keeps the text being edited.
void begin_browse(lx_state_t *st) {
  if (st->browsing) return;
  str_safecopy2(st->saved, sizeof st->saved, st->buf);
  st->browsing = true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits a pattern text in place into at most 16 lower-cased patterns:
// words, "quoted phrases" and -"excluded phrases" (kept as -phrase).
int split_patterns(char *s, char **out) {
  int n = 0;
  while (n < 16) {
    while (is_blank(*s)) s++;
    if (!*s) break;
    char *start;
    if (*s == '"') {
      start = ++s;
      while (*s && *s != '"') s++;
    } else if (s[0] == '-' && s[1] == '"') {
      s[1] = '-';
      start = ++s;
      s++;
      while (*s && *s != '"') s++;
    } else {
      start = s;
      while (*s && !is_blank(*s)) s++;
    }
    if (*s) *s++ = 0;
    linedit_str_lower(start);
    out[n++] = start;
  }
  return n;
}

void emit(FILE *stream, const char *text, int num, bool numbered) {
  if (stream == stdout) {
    if (numbered) lx_printf("%4d  %s\n", num, text);
    else lx_printf("%s\n", text);
  } else {
    if (numbered) fprintf(stream, "%4d  %s\n", num, text);
    else fprintf(stream, "%s\n", text);
  }
}

}  // namespace

uint32_t lx_history_write() { return g_write; }
const char *lx_history_entry(uint32_t index) { return g_slots[index % LX_HISTORY_SLOTS]; }

// Accepted lines: never empty, never "history", never the newest entry again.
void lx_history_add(const char *line) {
  if (!line[0] || strcmp(line, "history") == 0) return;
  if (g_write > 0 && strncmp(line, lx_history_entry(g_write - 1), LX_HISTORY_TEXT) == 0) return;
  store(line);
}

void linedit_history_clear() {
  memset(g_slots, 0, sizeof g_slots);
  g_write = 0;
}

void lx_history_prev(lx_state_t *st) {
  begin_browse(st);
  uint32_t p = st->hist_pos;
  if (p > 0 && p + LX_HISTORY_SLOTS > g_write) {
    st->hist_pos = p - 1;
    linedit_history_copy(st, lx_history_entry(p - 1));
  }
}

void lx_history_next(lx_state_t *st) {
  begin_browse(st);
  uint32_t p = st->hist_pos;
  if (p + 1 < g_write) {
    st->hist_pos = p + 1;
    linedit_history_copy(st, lx_history_entry(p + 1));
  } else {
    st->hist_pos = g_write;
    linedit_history_copy(st, st->saved);
  }
}

void lx_history_first(lx_state_t *st) {
  begin_browse(st);
  if (g_write == 0) return;
  st->hist_pos = oldest_kept();
  linedit_history_copy(st, lx_history_entry(st->hist_pos));
}

void lx_history_last(lx_state_t *st) {
  begin_browse(st);
  st->hist_pos = g_write;
  linedit_history_copy(st, st->saved);
}

void linedit_str_lower(char *text) {
  str_tolower(text);
}

bool linedit_match_patterns(const char *text, char **patterns, int n) {
  char low[LX_HISTORY_TEXT];
  str_safecopy2(low, sizeof low, text);
  linedit_str_lower(low);
  for (int i = 0; i < n; i++) {
    const char *p = patterns[i];
    if (p[0] == '-') {
      if (strstr(low, p + 1)) return false;
    } else if (!strstr(low, p)) {
      return false;
    }
  }
  return true;
}

// Count 0 prints the matches (numbered "%4d  %s") and returns how many were
// printed; a count above 0 prints nothing and returns slot + 1 of that match,
// or the number of matches when there are fewer.
int linedit_history_dump(FILE *stream, int numbered, char *patterns, int count, int paging) {
  char *pats[16];
  int n = patterns ? split_patterns(patterns, pats) : 0;
  int num = 0;
  for (uint32_t i = 0; i < LX_HISTORY_SLOTS; i++) {
    uint32_t slot = (g_write + i) % LX_HISTORY_SLOTS;
    const char *text = g_slots[slot];
    if (!text[0] || (n && !linedit_match_patterns(text, pats, n))) continue;
    num++;
    if (count > 0) {
      if (num == count) return (int)slot + 1;
      continue;
    }
    emit(stream, text, num, numbered);
    if (paging) {
      int width = (int)strlen(text) + (numbered ? 6 : 0);
      if (linedit_paging_check(width)) break;
    }
  }
  return num;
}

void linedit_history_show() { linedit_history_dump(stdout, 1, nullptr, 0, lx_tty(0)); }

int linedit_history_load(const char *path) {
  FILE *f = path ? fopen(path, "rt") : nullptr;
  if (!f) return -1;
  char line[LX_HISTORY_TEXT];
  while (fgets(line, sizeof line, f)) {
    size_t n = strlen(line);
    bool whole = n > 0 && line[n - 1] == '\n';
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    if (n) store(line);
    if (!whole) {  // the rest of a line longer than a slot is dropped
      int c;
      while ((c = getc(f)) != EOF && c != '\n') {}
    }
  }
  fclose(f);
  return 0;
}

int linedit_history_save(const char *path) {
  FILE *f = path ? fopen(path, "wt") : nullptr;
  if (!f) return -1;
  for (uint32_t i = 0; i < LX_HISTORY_SLOTS; i++) {
    const char *text = g_slots[(g_write + i) % LX_HISTORY_SLOTS];
    if (text[0]) fprintf(f, "%s\n", text);
  }
  return fclose(f) == 0 ? 0 : -1;
}
