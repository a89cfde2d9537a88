// Command lines and argument vectors: splitting a line into arguments with
// the quote and backslash rules, joining them back, and the first word.
#pragma once
#include <cstddef>

// Splits line into arguments. With argv and chars given, each argument is
// written into chars with its NUL and argv ends with NULL; with either NULL
// it only counts. *argc_out = arguments + 1 (the NULL slot), *nchars_out =
// bytes written, NULs included. Returns non-zero when a quote was left open.
// The filling call needs argv of *argc_out slots and chars of *nchars_out bytes.
int str_parse_cmdline(const char *line, char **argv, char *chars, int *argc_out, int *nchars_out);
// Each argument followed by one blank; an argument with a blank is double-quoted.
// Returns the length written, or -1 (out emptied, logged) when it does not fit.
int str_argv_to_cmdline(int argc, char *const argv[], char *out, size_t size);
// The text before the first blank; the length, or -1 (out emptied) when it does not fit.
int str_cmdline_get_arg0(const char *line, char *out, size_t size);
// arg0 followed by the line from its first blank on; the length, or -1 (out emptied).
int str_cmdline_set_arg0(const char *line, const char *arg0, char *out, size_t size);
// Cuts text after its first word (a double-quoted run or the text up to the
// first blank) and returns the cut position, NULL when nothing was cut.
char *str_cut_first_word(char *text);
