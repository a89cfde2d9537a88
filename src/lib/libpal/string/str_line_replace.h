// Replacement of a text or a character inside a text: into a new allocation, a caller's buffer, or in place.
#pragma once
#include <cstddef>

// Replaces the first max_count occurrences of from (0 = all) by to. The result goes into out when out is given
// (NULL when it and its NUL do not fit in size), else into a new allocation of exactly the needed size (free it
// with os_free; NULL when memory runs out). An empty from replaces nothing.
char *str_relace_imp(const char *text, const char *from, const char *to, size_t max_count, char *out, size_t size);
char *str_relace(const char *text, const char *from, const char *to);
char *str_relace_buf(const char *text, const char *from, const char *to, char *buf, size_t size);

// In place; each returns the text.
char *str_replace_chr(char *text, int from, int to);
char *str_replace_chr_n(char *text, size_t max_count, int from, int to);  // max_count 0 = all
char *str_set_last_chr(char *text, int ch);
wchar_t *str_wreplace_chr(wchar_t *text, wchar_t from, wchar_t to);  // zero-terminated 32-bit characters
