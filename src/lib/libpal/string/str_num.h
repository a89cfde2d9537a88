// Strict number parsing: fixed-width integer parsers that accept only a whole
// (trimmed) number, the number-literal parser, and integer formatters.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libpal/string/str_num_value.h"

// Fixed-width parsers: unusable input (empty, illegal characters) is a warning,
// out-of-range input an error with a stack dump; both give 0.
int str_atoi(const char *text);        // optional sign, decimal digits
int64_t str_atoll(const char *text);   // optional sign, decimal digits
uint64_t str_ato64u(const char *text); // decimal digits only
uint32_t str_ato32u(const char *text);
uint16_t str_ato16u(const char *text);
uint8_t str_ato8u(const char *text);
uint64_t str_ato64x(const char *text); // hexadecimal digits only, no "0x"
uint32_t str_ato32x(const char *text);
uint16_t str_ato16x(const char *text);
uint8_t str_ato8x(const char *text);

// A number literal of source-code syntax: base prefixes 0x and 0b (0 = octal
// in base 10), suffixes U, L, LL, decimal and binary exponents. base 0 detects
// the base from the prefix. report logs the literal's errors. A failure gives
// type VALUE_TYPE_U64 with the value 0.
value2_t str_parse_all_number_s(const char *text, int base, int report);
// Base 10 (16 for hex), no report; a value the result type cannot hold gives 0.
uint64_t str_parse_number_u64(const char *text);
int64_t str_parse_number_i64(const char *text);
double str_parse_number_double(const char *text);
uint64_t str_parse_hex_u64(const char *text);

// Formatters. The _s forms return a per-thread 128-byte buffer: use it at once.
const char *str_itoa_s(int value);
// "%lli" with ',' between groups of three digits; NULL (buf emptied, logged)
// when the grouped text does not fit in size.
char *str_i64_fmt_comma(int64_t value, char *buf, size_t size);
const char *str_i64_fmt_comma_s(int64_t value);
// Decimal text, ',' every three digits when commas; only the last size-1
// characters are kept when longer. Returns the length stored (0 when size < 2).
int str_u64_fmt(uint64_t value, char *buf, size_t size, int commas);
