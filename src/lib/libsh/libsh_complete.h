// The shell's completion: the callback that the shell registers with the line
// editor, completing command names from the application and built-in tables
// and handing arguments to the command's own completion handler.
#pragma once
#include "liblinedit/linedit.h"
#include "libsh/libsh_cmd.h"

enum : int { LIBSH_COMPLETE_WORDS = 4, LIBSH_COMPLETE_WORD_SIZE = 256 };

// The request handed to a command's completion handler: the first words of
// the typed line, how many were found, the line's last character (a blank
// means the last word is finished) and the list to fill.
struct libsh_complete_ctx {
  char words[LIBSH_COMPLETE_WORDS][LIBSH_COMPLETE_WORD_SIZE];
  int count;
  char last;
  linedit_completion_t *list;
};

// Colour words of the listings.
enum : uint32_t {
  LIBSH_COLOR_NAME = 132,       // the first eight rows of a table
  LIBSH_COLOR_NAME_MORE = 135,  // the later rows
  LIBSH_COLOR_WORD = 134,       // words without help texts
  LIBSH_COLOR_HELP_EVEN = 7,
  LIBSH_COLOR_HELP_ODD = 8,
};

// The callback: fn(typed text, list) of the line editor.
void libsh_completion_proc(const char *text, linedit_completion_t *list);
// Names of the application table, then of the built-in table, that begin
// with the prefix (ignoring case), with their descriptions as help.
void libsh_complete_cmds(linedit_completion_t *list, const char *prefix);
// Words (a table ended by null) that begin with the prefix; helps is a
// parallel table or null. A lone word with an empty prefix is offered first
// as it is, so that Tab types it.
void libsh_complete_words(linedit_completion_t *list, const char *prefix, const char *const *words,
                          const char *const *helps);
void libsh_complete_add(linedit_completion_t *list, const char *word);
