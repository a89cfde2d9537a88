// Escaping of texts for JSON documents, CSV fields and one-line output, and
// the reverse: decoding of source-code style backslash escapes and echo's.
#pragma once
#include <cstddef>

// The escapers take (src, n bytes, dst, size). With dst NULL they return the
// size the result needs, its NUL included. Otherwise they write the result
// and its NUL into dst (size bytes) and return its length; a result that does
// not fit logs the need, empties dst and gives -1. A dst with size 0 is
// refused with -1: every write into a buffer is bounded.
//
// JSON: backspace, tab, line feed, form feed and carriage return become \b \t
// \n \f \r; the other bytes below 0x20 become \u00XX (upper-case hex); '"'
// and '\' get a backslash in front; every other byte is copied.
int str_escape_json_imp(const char *src, size_t n, char *dst, size_t size);
// Tab escaping: every byte below 0x20 becomes a backslash followed by '0' for
// NUL, b t n f r for the five named controls, else by the byte itself; '\'
// becomes two backslashes; every other byte is copied.
int str_escape_tab_imp(const char *src, size_t n, char *dst, size_t size);

// NUL-terminated forms into dst: dst (a NULL or empty src gives an empty
// dst), or NULL when the result does not fit (dst emptied).
char *str_escape_json(const char *src, char *dst, size_t size);
char *str_escape_tab_buf(const char *src, char *dst, size_t size);
// New allocations (os_free); an empty text for a NULL or empty src; NULL when
// memory runs out.
char *str_escape_json_alloc(const char *src);
char *str_escape_tab(const char *src);

// Tab escaping of a double-NUL list including its closing NUL pair, looked for
// within limit bytes (0 means 65536): items a and b give a\0b\0\0. An empty
// list, and a list without its pair (logged "[%s] error: not zz end"), give
// \0\0. dst, or NULL when the result does not fit (dst emptied).
char *str_escape_tab_zz_buf(const char *list, int limit, char *dst, size_t size);

// CSV field: the JSON escaping of n bytes of src into dst, then, when the
// result holds a ',' and does not begin with '"', the result in double quotes.
// dst must hold needed + 2 bytes, needed being the JSON size of src (NUL
// included). The length of the field in dst.
int str_escape_csv_field(const char *src, size_t n, char *dst, size_t needed);
// Checks size >= needed + 2 (else logs "dsize >= (nsize + 2)" with a stack
// dump, empties dst and gives NULL), then escapes; a NULL or empty src gives
// an empty dst. dst on success.
char *str_escape_csv(const char *src, char *dst, size_t size);
// New allocation of needed + 2 bytes (os_free), or NULL.
char *str_escape_csv_alloc(const char *src);

// Decoding of source-code style escapes, one character per call: the value
// of the next character (0..255) with *cursor moved past it, or -1 at the
// end. After a backslash: " ' ? \ stand for themselves; a b e f n r t v are
// bell, backspace, escape, form feed, line feed, carriage return, tab and
// vertical tab; one to three octal digits give their value; x, u and U take
// any number of hex digits (none gives 0); values above 255 keep their low
// byte. Any other character is logged as an unknown escape and returned as
// it is; a backslash that ends the text is returned as a backslash.
int str_unescape_get_chr(const char **cursor);
// Decodes the whole text into buf with a NUL; *len_out = decoded bytes + 1
// (the result may hold NUL bytes). A NULL text gives an empty buf and 1. When
// buf is too small: logged "blen=%d error: too small" with a stack dump, buf
// emptied, *len_out 1, and -1. 0 otherwise.
int str_unescape_cstr_buf(const char *text, char *buf, size_t size, int *len_out);
// The same into a new allocation (os_free); NULL for an empty result (or no
// memory). *len_out = decoded bytes + 1 when len_out is given.
char *str_unescape_cstr(const char *text, int *len_out);
// Decodes text in place (the result is never longer); *len_out as above. 0,
// or -1 when no work copy could be made (text unchanged).
int str_unescape_cstr_inplace(char *text, int *len_out);
// str_unescape_cstr, then one enclosing pair of double quotes removed.
char *str_unescape_cstr_unquote(const char *text);

// One escape of echo, *cursor standing after the backslash: up to three
// octal digits give their value, and when it would exceed 255 only the first
// two count (the cursor stays on the third); else a b f n r t v \ give bell,
// backspace, form feed, line feed, carriage return, tab, vertical tab and a
// backslash and the cursor moves past; any other character gives a backslash
// and the cursor does not move.
int str_process_escape_sequence(const char **cursor);
