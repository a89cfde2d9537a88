// String tools: search, tests, trimming, deleting, case and editing of
// NUL-terminated 8-bit texts. Case folding touches only the 26 ASCII letters.
#pragma once
#include <cstddef>
#include <cstring>  // strchrnul comes from the C library

// Character classes of str_is_chr_class.
enum : int {
  STR_CLASS_ALPHA = 0x1,   // ASCII letter
  STR_CLASS_DIGIT = 0x2,   // decimal digit
  STR_CLASS_XDIGIT = 0x4,  // hexadecimal digit
};

// Checks of str_name_check.
enum : int {
  STR_NAME_NOT_EMPTY = 0x1,
  STR_NAME_NO_SPECIAL = 0x2,  // none of ; / \ " ' ? : @ # and blank
  STR_NAME_NO_KV = 0x4,       // none of "&="
  STR_NAME_NO_AMP = 0x8,      // no "&"
  STR_NAME_NO_BRACKET = 0x10, // none of "[]"
};

// ---- search: results point into the searched text, NULL when absent ----
char *str_istr(const char *text, const char *sub);
char *str_rstr(const char *text, const char *sub);
char *str_find_word(const char *text, const char *word);
char *str_ifind_word(const char *text, const char *word);
char *str_has_chrs(const char *text, const char *set);
char *str_rpbrk(const char *text, const char *set);
char *str_chr_n(const char *text, int ch, int n);
int str_count_chr(const char *text, int ch);
int str_count_chrs(const char *text, const char *set);
int str_in_list(const char *word, const char *list, int sep);
size_t str_spn(const char *text, const char *set);
size_t str_cspn(const char *text, const char *set);
char *str_tok_r(char *text, const char *seps, char **cursor);
char *str_tok_str(char *text, const char *sep, char **cursor);
char *str_ctok(const char *text, const char *seps, char *out, size_t size);

// ---- tests: 1 true, 0 false ----
int str_startswith(const char *text, const char *prefix);
int str_istartswith(const char *text, const char *prefix);
int str_endswith(const char *text, const char *suffix);
int str_iendswith(const char *text, const char *suffix);
int str_is_enclosed(const char *text, int first, int last);
int str_is_all_chr(const char *text, int ch);
int str_is_chr_class(const char *text, int flags);
int str_is_digits(const char *text);
int str_is_ipv6_text(const char *text);
int str_is_quote_chr(int ch);
int str_is_space(int ch);
int str_name_is_valid(const char *text);
// err: a buffer of 4096 bytes for the message of the first failed check.
int str_name_check(const char *text, int flags, char *err);

// ---- trimming and deleting, in place; each returns the text ----
char *str_trim_imp(char *text, int (*pred)(int ch), int ch);
char *str_trim(char *text);
char *str_trim_quote(char *text);
char *str_trim_chr(char *text, int ch);
char *str_rtrim_chrs(char *text, const char *set);
char *str_rtrim(char *text);
char *str_rtrim_chr(char *text, int ch);
char *str_strip_chrs(char *text, const char *set);
char *str_delchar(char *text, int ch);
char *str_delchars(char *text, const char *set);
char *str_rdelchar(char *text, int ch);
char *str_del_dup_chr(char *text, int ch);
char *str_strip_ends(char *text);
char *str_strip_pair(char *text, int first, int last);
char *str_del_suffix(char *text, const char *suffix);
char *str_del_at(char *text, size_t pos, size_t n);
char *str_copy_del_at(char *out, const char *text, size_t pos, size_t n);
int str_del_substr(char *text, const char *sub);
char *str_wipe(char *text);

// ---- case, replacing and building ----
char *str_tolower(char *text);
char *str_toupper(char *text);
char *str_reverse(char *text);
char *str_replace_chr_in_quotes(char *text, int quote, int from, int to);
int str_add_chr_not_exist_tail(char *buf, size_t size, int ch);
// 0, or ERANGE when prefix and text do not fit (the buffer is then emptied).
int str_insert_head(char *buf, size_t size, const char *prefix);
char *str_rejoin(char *text, const char *seps);
char *str_cat_alloc(const char *a, const char *b);
char *str_dup_add_chr(const char *text, int ch);
char *str_skip_utf8_bom(const char *text);
char *str_skip_to_space(const char *text);
int str_cmp_show_dbg(const char *a, const char *b);

// ---- sorting ----
void str_sort_chars(char *chars, size_t n);
void str_sort_pstr(char **texts, size_t n);
void str_sort_pobj_str(void **records, size_t n);
void str_sort_pptr(void **pointers, size_t n);
