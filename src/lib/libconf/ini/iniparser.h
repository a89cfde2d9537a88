// INI parsing, access and writing over the dictionary: loading from a file or
// a text, typed getters, section listings, and the writer that keeps comments.
#pragma once
#include <cstddef>

#include "libconf/ini/dictionary.h"

struct qxfile_t;

// Longest line the parser reads, newline and NUL included: longer lines fail the load.
enum { INI_LINE_SIZE = 1024 };
// Most bytes read from a configuration file.
enum : long long { INI_FILE_MAX_SIZE = 16LL << 20 };

// Reports a file that cannot be opened; the default writes to the standard error.
using ini_err_printer_t = int (*)(const char *fmt, ...);
void ini_set_err_printer(ini_err_printer_t fn);  // null restores the default

// Turns the bytes of a ".dat" file into INI text in place (data holds size
// bytes and a NUL after them). Nothing in the program installs one.
using ini_decode_fn = int (*)(char *data, size_t size);
void ini_set_decode_hook(ini_decode_fn fn);
ini_decode_fn ini_get_decode_hook();

// Loads parse the whole input or fail (null): an unopenable or unreadable
// input, a line of INI_LINE_SIZE bytes or more, a NUL byte, or memory
// running out, or more than max_bytes (0: no bound).
dictionary *ini_load_all(qxfile_t *in, unsigned long long max_bytes = 0);
// Only a regular file of at most INI_FILE_MAX_SIZE bytes is loaded (a
// directory is opened and fails at its first read, with the system's error).
dictionary *ini_load_file(const char *path);
// Before a configuration path is opened: 1 a regular file that is not too
// large, a directory, or a path that cannot be examined (the open and read
// report those), 0 absent, -1 anything else (reported through the error
// callback).
int ini_file_check(const char *path);
dictionary *ini_load_str(const char *text);
void ini_free(dictionary *d);

// Sections are the entries whose key holds no TAB, counted in slot order.
int ini_sec_count(const dictionary *d);
const char *ini_sec_name(const dictionary *d, int n);
int ini_sec_key_count(const dictionary *d, const char *sec);
// out must hold ini_sec_key_count(d, sec) pointers; they point into the
// dictionary (the part of each key after the TAB). Null when out is null or
// the section neither exists nor has keys.
const char **ini_sec_keys(const dictionary *d, const char *sec, const char **out);

const char *ini_get_str(const dictionary *d, const char *key, const char *def);
long ini_get_long(const dictionary *d, const char *key, long notfound);
int ini_get_int(const dictionary *d, const char *key, int notfound);
double ini_get_real(const dictionary *d, const char *key, double notfound);
int ini_get_bool(const dictionary *d, const char *key, int notfound);
int ini_has_entry(const dictionary *d, const char *key);
int ini_set_entry(dictionary *d, const char *key, const char *val);
int ini_del_entry(dictionary *d, const char *key);
int ini_unset_sec(dictionary *d, const char *sec);
int ini_secrename(dictionary *d, const char *old, const char *nsec);

void ini_print_all(const dictionary *d, qxfile_t *out);
// Writes the document so that loading it gives the same entries, values and
// comments: keys before any section first, then each section in slot order,
// then the tail. 0, or -1 when the stream reported an error.
int ini_write_all(const dictionary *d, qxfile_t *out);
int ini_write_sec(const dictionary *d, const char *sec, int index, qxfile_t *out);

// The form in which the line key, sep ("=" or " = "), value is written so
// that it reads back unchanged: 0 plain, '"' or '\'' around the value, -1 when
// no form does (a line break, a line of INI_LINE_SIZE bytes or more with its
// newline, a key that reads back otherwise).
int ini_entry_quote(const char *key, const char *val, const char *sep);
// 1 when "[name]" reads back as the section name, else 0.
int ini_section_name_ok(const char *name);
