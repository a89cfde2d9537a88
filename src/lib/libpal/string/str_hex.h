// Hexadecimal text: the value of one digit, and whole-buffer encoding (lower
// case) and decoding (either case), sized like the other encoders.
#pragma once
#include <cstddef>

// 0-15 for a hexadecimal digit of either case, -1 for any other byte.
int str_hex_val(int ch);
// With out null: the size needed, 2n + 1. Else -1 when size is smaller, or 2n
// with the text and its NUL in out. n = -1 takes the length of a text.
int str_hex_encode(const void *data, int n, char *out, size_t size);
// true and the text in out when size >= 2n + 1; else out is emptied, false.
bool str_hex_encode_buf(const void *data, int n, char *out, size_t size);
// -1 for an odd-length text. With out null: the byte count (+1 when nul is
// set). Else -1 for a non-digit or a size too small, or the byte count,
// followed by a NUL in out when nul is set.
int str_hex_decode(const char *text, int nul, void *out, size_t size);
