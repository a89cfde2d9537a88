// Quoting of a word for a command line, a configuration file or a POSIX shell, and removal of enclosing quotes.
// The simple quoters add quotes without escaping anything: only str_shell_quote is fit to build a shell command.
#pragma once
#include <cstddef>

// out gets quote + text + quote when text holds a character of set and does not begin with quote, else the text;
// a NULL or empty text gives two quotes. Written with the strict bounded copy (emptied, logged when too long).
char *str_quote_if(const char *text, const char *set, int quote, char *out, size_t size);
char *str_dquote(const char *text, char *out, size_t size);        // '"' when blank, tab or ';'
char *str_squote(const char *text, char *out, size_t size);        // '\'' when blank, tab or ';'
char *str_squote_shell(const char *text, char *out, size_t size);  // '\'' when blank, tab, '$', '%' or ';'
char *str_dquote_shell(const char *text, char *out, size_t size);  // '"' when blank, tab, '$', '%' or ';'
char *str_dquote_conf(const char *text, char *out, size_t size);   // '"' when blank, '#' or ';'
// The same over a text in its own buffer of STR_QUOTE_INPLACE_SIZE bytes.
enum { STR_QUOTE_INPLACE_SIZE = 8192 };
char *str_dquote_inplace(char *text);
char *str_squote_inplace(char *text);

// POSIX shell quoting: runs without single quotes go inside single quotes, one single quote becomes \' and a run
// of several goes inside double quotes. Returns a non-NULL pointer (the end of text) on success, NULL (out emptied)
// when the result and its NUL do not fit in size.
const char *str_shell_quote(const char *text, char *out, size_t size);

// Strips blanks and enclosing double or single quotes, repeatedly, in place; returns the text.
char *str_trim_quotes(char *text);
