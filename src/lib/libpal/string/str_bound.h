// Bounded copy, append and format into fixed-size text buffers: the caller gives the destination and its full size
// (room for the NUL included). Strict forms empty the destination and report a failure; forms ending in 2 keep what fits.
#pragma once
#include <cstdarg>
#include <cstddef>

// Size of the scratch buffer that str_get_head fills (31 characters and a NUL).
enum { STR_HEAD_SIZE = 32 };

// Copy: 0 on success; strict overflow logs the need, empties dest and returns ERANGE (errno set).
// The truncating forms keep the first size-1 bytes and return 0. Source and destination may overlap.
int str_safecopy_imp(char *dest, size_t size, const char *src, int strict);
int str_safecopy(char *dest, size_t size, const char *src);
int str_safecopy2(char *dest, size_t size, const char *src);
// Truncating copy that returns the length of the text now in dest. Note the order: dest, src, size.
int str_safecopy_len(char *dest, const char *src, size_t size);

// Append: 0 on success; strict overflow empties the whole destination and returns ERANGE (errno set).
int str_safecat_imp(char *dest, size_t size, const char *src, int strict);
int str_safecat(char *dest, size_t size, const char *src);
int str_safecat2(char *dest, size_t size, const char *src);
int str_safecat_chr(char *dest, size_t size, int ch);

// Format: the length written. Strict overflow empties buf and returns the needed length (>= size), so callers
// must test the result against size, not only for < 0. Truncating overflow returns size-1. Formatting failure: < 0.
int str_vsprintf_s_imp(char *buf, size_t size, const char *fmt, va_list args, int strict);
int str_vsprintf_s(char *buf, size_t size, const char *fmt, va_list args);
int str_vsprintf_s2(char *buf, size_t size, const char *fmt, va_list args);
int str_sprintf_s(char *buf, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int str_sprintf_s2(char *buf, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// Formatted append: the new total length of the text in dest, or -1 (dest keeps exactly its old text).
int strcat_vprintf(char *dest, size_t size, const char *fmt, va_list args, int strict);
int strcat_printf(char *dest, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int strcat_printf2(char *dest, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// The head of a text for messages: its first 31 bytes with CR and LF removed, into out (STR_HEAD_SIZE bytes).
char *str_get_head(const char *text, char *out);
