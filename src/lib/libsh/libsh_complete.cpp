// The shell's completion callback: command names from the application and
// built-in tables, then the command's own handler for its arguments.
#include "libsh/libsh_complete.h"

#include <strings.h>

#include <cstring>

namespace {

bool begins_with(const char *s, const char *prefix) { return strncasecmp(s, prefix, strlen(prefix)) == 0; }

void add_rows(linedit_completion_t *list, const libsh_cmd_t *rows, int count, const char *prefix) {
  for (int i = 0; rows && i < count && rows[i].name; i++) {
    if (!begins_with(rows[i].name, prefix)) continue;
    linedit_completion_add_color(list, rows[i].name, i < 8 ? LIBSH_COLOR_NAME : LIBSH_COLOR_NAME_MORE,
                                 rows[i].desc, (i % 2) ? LIBSH_COLOR_HELP_ODD : LIBSH_COLOR_HELP_EVEN);
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The first four blank-separated words of the text, each cut to 255 bytes.
int split_words(const char *text, char words[][LIBSH_COMPLETE_WORD_SIZE]) {
  int n = 0;
  const char *p = text;
  while (n < LIBSH_COMPLETE_WORDS) {
    while (is_blank(*p)) p++;
    if (!*p) break;
    const char *start = p;
    while (*p && !is_blank(*p)) p++;
    size_t len = (size_t)(p - start);
    if (len > LIBSH_COMPLETE_WORD_SIZE - 1) len = LIBSH_COMPLETE_WORD_SIZE - 1;
    memcpy(words[n], start, len);
    words[n][len] = 0;
    n++;
  }
  return n;
}

}  // namespace

void libsh_complete_cmds(linedit_completion_t *list, const char *prefix) {
  int count = 0;
  const libsh_cmd_t *app = libsh_get_app_cmds(&count);
  add_rows(list, app, count, prefix);
  const libsh_cmd_t *builtin = libsh_get_builtin_cmds(&count);
  add_rows(list, builtin, count, prefix);
}

void libsh_complete_words(linedit_completion_t *list, const char *prefix, const char *const *words,
                          const char *const *helps) {
  if (!words) return;
  if (!prefix) prefix = "";
  if (!prefix[0] && words[0] && !words[1]) linedit_completion_add(list, words[0], nullptr);
  for (int i = 0; words[i]; i++) {
    if (!begins_with(words[i], prefix)) continue;
    if (!helps) {
      linedit_completion_add_color(list, words[i], LIBSH_COLOR_WORD, nullptr, 0);
    } else {
      linedit_completion_add_color(list, words[i], i < 8 ? LIBSH_COLOR_NAME : LIBSH_COLOR_NAME_MORE, helps[i],
                                   (i % 2) ? LIBSH_COLOR_HELP_ODD : LIBSH_COLOR_HELP_EVEN);
    }
  }
}

void libsh_complete_add(linedit_completion_t *list, const char *word) { linedit_completion_add(list, word, nullptr); }

void libsh_completion_proc(const char *text, linedit_completion_t *list) {
  if (!text || !list) return;
  libsh_complete_ctx req = {};
  req.count = split_words(text, req.words);
  size_t len = strlen(text);
  req.last = len ? text[len - 1] : 0;
  req.list = list;
  const libsh_cmd_t *cmd = req.count ? libsh_find_cmd(req.words[0]) : nullptr;
  // A name is completed from the typed text itself (leading blanks aside), so
  // a finished word ("se ") offers nothing.
  const char *typed = text;
  while (is_blank(*typed)) typed++;
  if (!cmd && req.count <= 1) libsh_complete_cmds(list, typed);
  if (cmd && cmd->complete) cmd->complete(&req);
}
