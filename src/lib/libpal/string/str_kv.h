// Key-value record lists ("a=1;b=2", "k: v" lines ...) read and edited in place, and fields and tokens of
// separated texts. Keys and values are trimmed of white space before they are compared or copied.
#pragma once
#include <cstddef>

// Records and fields are at most this long (the NUL included) while they are read.
enum { STR_KV_REC_MAX = 8192 };

// Edit modes of str_kv_set (and of the URL query editor).
enum : int {
  STR_KV_SET_ALWAYS = 1,     // "set_always": replace, or append when absent
  STR_KV_SET_NOT_EXIST = 2,  // "set_not_exist": append only when absent
  STR_KV_SET_EXIST = 3,      // "set_exist": replace only when present
  STR_KV_DEL_EXIST = 4,      // "del_exist": remove when present
};

// The mode's name; "unkown(%d)" for other codes (a process-wide buffer).
const char *str_kv_mode_name(int mode);

// ---- record lookups: 0 with the value in out, -1 when absent or when the value does not fit (out emptied) ----
// Records end at any character of seps; a record is split at its first kv character. The lookup stops, as
// absent, at the first non-empty record without the kv character.
int str_kv_get_imp(const char *text, const char *seps, int kv, const char *key, char *out, size_t size);
int str_kv_get(const char *text, const char *seps, const char *key, char *out, size_t size);
int str_kv_get_line(const char *text, const char *key, char *out, size_t size);  // CR or LF records, '='
// Then a value longer than one character loses one enclosing pair of '' or "" or [].
int str_kv_get_unquote(const char *text, const char *seps, int kv, const char *key, char *out, size_t size);
int str_kv_get_line_unquote(const char *text, const char *key, char *out, size_t size);  // '\n' records, '='
// The value among '\n' records, reduced to what lies between its first '[' and its last ']'.
int str_kv_get_bracket(const char *text, const char *key, char *out, size_t size);
// Reverse lookup: the key of the first record whose value equals value; records without kv are skipped.
int str_kv_find_key(const char *text, const char *seps, int kv, const char *value, char *out, size_t size);

// The value of key in an '&'-separated list, percent-decoded into out; 0, or -1 when absent or it does not fit.
int str_url_args_get(const char *text, const char *key, char *out, size_t size);
// Appends "key=value" with the value escaped for URL arguments, after an '&' when the text is not empty.
// Returns the text; NULL when the pair does not fit in size (the text is then unchanged).
char *str_url_args_add(char *text, size_t size, const char *key, const char *value);

// Sets, adds or deletes key=value by mode in the text held in a buffer of size bytes. The records are
// rejoined with the whole separator set written out (CR LF for "\r\n"); empty records are dropped.
// 0, or -1 when the result does not fit, the mode is unknown or memory runs out: the text is then unchanged.
int str_kv_set(char *text, size_t size, const char *seps, int mode, const char *key, const char *value);

// 0 when one of the trimmed non-empty items of text equals word, else -1.
int str_list_find(const char *text, const char *seps, const char *word);

// ---- fields: a field ends at any separator character, so empty fields count ----
// Field n (0-based) into out; NULL when there are fewer fields or it does not fit (out emptied).
char *str_get_field_buf(const char *text, const char *seps, int n, char *out, size_t size);
// key = field 0, value = field 1; 0, or -1 when either is missing or does not fit.
int str_get_key_and_val(const char *text, const char *seps, char *key, size_t key_size, char *value,
                        size_t value_size);

// ---- tokens: runs of delimiters count as one, as strtok_r reads them ----
// Token n (0-based) cut in place in text; NULL when there are fewer.
char *str_get_token_n(char *text, const char *delims, int n);
// The same on a copy; the token as a new allocation (os_free), NULL when absent or out of memory.
char *str_get_token_dup(const char *text, const char *delims, int n);
// For the first line (CR or LF ended) whose token key_field equals key: its token value_field, trimmed, as a
// new allocation; NULL when none.
char *str_table_lookup(const char *text, const char *delims, const char *key, int key_field, int value_field);
// For the first line that contains pattern: its token n, trimmed, as a new allocation; NULL when none.
char *str_table_grep(const char *text, const char *pattern, const char *delims, int n);

// ---- substrings ----
// min(length, strlen(text) - start) characters from start, truncated to size - 1; empty when start is past
// the end or length is 0. Returns out (NULL only for a NULL out).
char *str_substr_buf(const char *text, size_t start, size_t length, char *out, size_t size);
// The same as a new allocation; NULL when start is at or past the end or memory runs out.
char *str_substr(const char *text, size_t start, size_t length);
// The first size - 1 characters of text, cut at the last ch among them (kept whole without one); size >= 2.
char *str_get_sep_max_substr_buf(const char *text, int ch, char *out, size_t size);
