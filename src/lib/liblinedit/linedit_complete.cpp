// Completion: the list that the application's callback fills, the Tab
// replacement by the shared prefix, and the listing of the candidates.
#include <cstring>

#include "liblinedit/linedit_impl.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_tools_ascii.h"

namespace {

// One request at a time; the list is large, so it lives here once.
linedit_completion_t g_list;

void copy_cut(char *dst, size_t size, const char *src) { str_safecopy2(dst, size, src ? src : ""); }

// Prefix test with ASCII case folding.
bool prefix_ieq(const char *a, const char *b, int n) {
  for (int i = 0; i < n; i++)
    if (!qx_ascii::ieq((unsigned char)a[i], (unsigned char)b[i])) return false;
  return true;
}

void colored(const char *text, uint32_t color) {
  if (color) linedit_color_set(color);
  lx_puts(text);
  if (color) linedit_color_set(0);
}

void pad(int n) {
  for (; n > 0; n--) lx_write(" ", 1);
}

// Length of the prefix that every word shares, compared ignoring case.
int shared_prefix(const linedit_completion_t *l, int n) {
  const char *first = l->word[0];
  int k = (int)strlen(first);
  for (int i = 1; i < n && k > 0; i++) {
    int j = 0;
    while (j < k && l->word[i][j] && qx_ascii::ieq((unsigned char)first[j], (unsigned char)l->word[i][j])) j++;
    k = j;
  }
  return k;
}

// Tab: the typed end of the text that begins the first word is replaced by
// the shared prefix (and a blank when there is only one word).
bool replace_by_prefix(lx_state_t *st, const linedit_completion_t *l, int n) {
  int shared = shared_prefix(l, n);
  if (shared == 0) return false;
  const char *first = l->word[0];
  int k = (int)strlen(first);
  if (k > st->len) k = st->len;
  while (k > 0 && !prefix_ieq(st->buf + st->len - k, first, k)) k--;
  // More of the first word is typed than all words share: nothing to add,
  // and the typed characters are never taken away.
  if (k > shared) return false;
  int start = st->len - k;
  int newlen = start + shared + (n == 1 ? 1 : 0);
  if (newlen > st->size - 1) return false;
  memcpy(st->buf + start, first, (size_t)shared);
  if (n == 1) st->buf[start + shared] = ' ';
  st->buf[newlen] = 0;
  st->len = st->pos = newlen;
  linedit_refresh(st, start + 1);
  return true;
}

void list_with_help(const linedit_completion_t *l, int n, int longest) {
  for (int i = 0; i < n; i++) {
    colored(l->word[i], l->word_color[i]);
    pad(longest + 4 - (int)strlen(l->word[i]));
    colored(l->help[i], l->help_color[i]);
    lx_write("\n", 1);
    if (linedit_paging_check(longest + 4 + (int)strlen(l->help[i]))) return;
  }
}

void list_in_columns(const linedit_completion_t *l, int n, int longest) {
  linedit_screen_get(nullptr, nullptr);
  int ncol = (lx_g.cols - longest - 1) / (longest + 4) + 1;
  if (ncol < 1) ncol = 1;
  for (int i = 0; i < n; i++) {
    int col = i % ncol;
    colored(l->word[i], l->word_color[i]);
    int w = (int)strlen(l->word[i]);
    if (col == ncol - 1) {
      pad(longest - w);
      lx_write("\n", 1);
      if (linedit_paging_check(ncol * (longest + 4) - 4)) return;
    } else {
      pad(longest + 4 - w);
    }
  }
  if (n % ncol) lx_write("\n", 1);
}

}  // namespace

void linedit_completion_register(linedit_completion_proc_t proc) { lx_g.completion = proc; }

int linedit_completion_add_color(linedit_completion_t *list, const char *word, uint32_t color, const char *help,
                                 uint32_t help_color) {
  if (!list || !word) return list ? list->count : 0;
  if (list->count < 0) list->count = 0;
  if (list->count >= LINEDIT_COMPLETION_MAX) return list->count;
  int i = list->count;
  copy_cut(list->word[i], sizeof list->word[i], word);
  copy_cut(list->help[i], sizeof list->help[i], help);
  list->word_color[i] = color;
  list->help_color[i] = help_color;
  return ++list->count;
}

int linedit_completion_add(linedit_completion_t *list, const char *word, const char *help) {
  return linedit_completion_add_color(list, word, 0, help, 0);
}

void linedit_hints_set_color(linedit_completion_t *list, const char *text, uint32_t color) {
  if (!list) return;
  copy_cut(list->hint, sizeof list->hint, text);
  list->hint_color = color;
}

void linedit_hints_set(linedit_completion_t *list, const char *text) { linedit_hints_set_color(list, text, 0); }

// Tab (list_only false) completes and lists when several words remain;
// Alt-= and Alt-? (list_only true) only list.
void lx_complete(lx_state_t *st, bool list_only) {
  if (!lx_g.completion || st->pos != st->len) return;
  linedit_completion_t *l = &g_list;
  l->count = 0;
  l->hint[0] = 0;
  l->hint_color = 0;
  st->buf[st->pos] = 0;
  lx_g.completion(st->buf, l);
  int n = l->count < 0 ? 0 : l->count > LINEDIT_COMPLETION_MAX ? LINEDIT_COMPLETION_MAX : l->count;
  if (!list_only && n >= 1) {
    replace_by_prefix(st, l, n);
    if (n == 1) return;
  }
  if (!l->hint[0] && n == 0) return;
  lx_puts(" \b\n");
  if (l->hint[0]) {
    lx_puts("Please input: ");
    colored(l->hint, l->hint_color);
    lx_write("\n", 1);
  }
  if (n > 0) {
    int longest = 0;
    bool any_help = false;
    for (int i = 0; i < n; i++) {
      int w = (int)strlen(l->word[i]);
      if (w > longest) longest = w;
      if (l->help[i][0]) any_help = true;
    }
    if (any_help) list_with_help(l, n, longest);
    else list_in_columns(l, n, longest);
  }
  linedit_print(st);
}
