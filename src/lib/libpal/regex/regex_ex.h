// POSIX extended regular expressions of the C library: whether a pattern
// matches somewhere in a text (also with a pattern compiled once), and the
// replacement of every match.
#pragma once

// True when the extended regular expression matches somewhere in the text,
// optionally ignoring case. A pattern that does not compile is logged
// ("regcomp", level err) and gives false, as do NULL arguments.
bool regmatch_imp(const char *pattern, const char *text, bool icase);
bool regmatch(const char *text, const char *pattern);
bool regmatch_icase(const char *text, const char *pattern);

// A pattern compiled once for many matches (the same test as regmatch_imp):
// NULL when it does not compile (nothing logged) or memory runs out.
struct regmatch_re_t;
regmatch_re_t *regmatch_compile(const char *pattern, bool icase);
bool regmatch_exec(const regmatch_re_t *re, const char *text);
void regmatch_free(regmatch_re_t *re);  // NULL is ignored

// A new text (os_free) in which every match of the extended regular
// expression is replaced by the replacement, taken literally; a copy of the
// text when nothing matches. '^' anchors only at the start of the text; an
// empty match replaces nothing that directly follows a previous match and
// moves one character on. NULL (logged) when the pattern does not compile
// or matching fails.
char *cns_reg(const char *text, const char *pattern, const char *replacement);
