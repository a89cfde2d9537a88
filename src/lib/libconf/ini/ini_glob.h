// Shell-style wildcard lists for the configuration library: driver name
// patterns ("*.ini|*.cfg") and section filters.
#pragma once

// 1 when text matches one of the '|'-separated patterns ('*', '?', classes
// "[a-z]" and "[!...]", '\' quoting; an empty pattern matches only an empty
// text), else 0. icase folds the 26 ASCII letters.
int conf_glob_match_list(const char *text, const char *patterns, int icase);
