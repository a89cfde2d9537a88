// Editing primitives on the line buffer: word motions, case changes,
// transposition, blank removal, insert, remove and the kill buffer.
#include <cstring>

#include "liblinedit/linedit_impl.h"
#include "libpal/string/str_tools_ascii.h"

int lx_word_forward(const char *t, int len, int pos) {
  while (pos < len && lx_is_delim(t[pos])) pos++;
  while (pos < len && !lx_is_delim(t[pos])) pos++;
  return pos;
}

int lx_word_back(const char *t, int pos) {
  while (pos > 0 && lx_is_delim(t[pos - 1])) pos--;
  while (pos > 0 && !lx_is_delim(t[pos - 1])) pos--;
  return pos;
}

// Start of the cut of Alt-Backspace (word left of the cursor) or, with
// to_blank, of Ctrl-W (back to the previous blank). The cut ends at pos.
int lx_cut_left_start(const char *t, int pos, bool to_blank) {
  auto stops = [&](char c) { return to_blank ? c == ' ' : lx_is_delim(c); };
  int p = pos;
  if (pos > 1 && lx_is_delim(t[pos - 1])) p = pos - 1;
  while (p > 0 && lx_is_delim(t[p])) p--;
  while (p > 0 && !stops(t[p])) p--;
  if (p < pos && stops(t[p])) p++;
  return p;
}

// how: 0 uppercase, 1 lowercase, 2 capitalise. Returns the cursor after the word.
int lx_case_word(char *t, int len, int pos, int how) {
  while (pos < len && lx_is_delim(t[pos])) pos++;
  int start = pos;
  for (; pos < len && !lx_is_delim(t[pos]); pos++) {
    unsigned char c = (unsigned char)t[pos];
    if (how == 0 || (how == 2 && pos == start)) t[pos] = (char)qx_ascii::upper(c);
    else if (how == 1) t[pos] = (char)qx_ascii::lower(c);
  }
  return pos;
}

int lx_transpose(char *t, int len, int pos) {
  if (pos <= 0) return pos;
  if (!lx_is_delim(t[pos]) && !lx_is_delim(t[pos - 1])) {
    char c = t[pos];
    t[pos] = t[pos - 1];
    t[pos - 1] = c;
    if (pos < len) pos++;
  } else if (pos != 1 && !lx_is_delim(t[pos - 2]) && !lx_is_delim(t[pos - 1])) {
    char c = t[pos - 1];
    t[pos - 1] = t[pos - 2];
    t[pos - 2] = c;
  }
  return pos;
}

// Removes the blanks that end just before pos and those that start at pos;
// returns the new cursor (the start of the removed run).
int lx_delete_blanks(char *t, int *len, int pos) {
  int s = pos, e = pos;
  while (s > 0 && t[s - 1] == ' ') s--;
  while (e < *len && t[e] == ' ') e++;
  memmove(t + s, t + e, (size_t)(*len - e + 1));
  *len -= e - s;
  return s;
}

// A cut replaces the kill buffer; a cut of nothing keeps what it holds.
void lx_kill_set(const char *t, int n) {
  if (n <= 0) return;
  if (n > LX_KILL_SIZE - 1) n = LX_KILL_SIZE - 1;
  memcpy(lx_g.kill, t, (size_t)n);
  lx_g.kill[n] = 0;
}

bool lx_insert(lx_state_t *st, const char *text, int n) {
  if (n <= 0 || st->len + n > st->size - 1) return false;
  memmove(st->buf + st->pos + n, st->buf + st->pos, (size_t)(st->len - st->pos + 1));
  memcpy(st->buf + st->pos, text, (size_t)n);
  st->len += n;
  st->pos += n;
  return true;
}

void lx_remove(lx_state_t *st, int from, int to) {
  if (to <= from) return;
  memmove(st->buf + from, st->buf + to, (size_t)(st->len - to + 1));
  st->len -= to - from;
  if (st->pos > to) st->pos -= to - from;
  else if (st->pos > from) st->pos = from;
}
