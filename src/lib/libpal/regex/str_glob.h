// Shell-style wildcards: '*', '?', classes "[a-z]" and "[!...]", '\' quoting,
// and lists of patterns separated by '|' ("*.ini|*.cfg").
#pragma once

// True when the whole text matches the pattern. icase folds the 26 ASCII
// letters; debug logs why a match failed (level dbg, tag "pal"). A NULL
// pattern or text matches nothing.
bool pl_glob_match(const char *pattern, const char *text, bool icase, bool debug);

// True when the text matches one of the '|'-separated patterns; an empty
// item matches only an empty text.
bool pl_glob_match_list_imp(const char *text, const char *patterns, bool icase, bool debug);
bool pl_glob_match_list(const char *text, const char *patterns);
bool pl_glob_match_list_icase(const char *text, const char *patterns);
bool pl_glob_match_list_dbg(const char *text, const char *patterns);
bool pl_glob_match_list_icase_dbg(const char *text, const char *patterns);
