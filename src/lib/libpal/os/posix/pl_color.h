// Console colours: colour numbers mapped to ANSI escape sequences, and
// writers that wrap a text in its colour and the reset sequence.
#pragma once
#include <cstdio>

enum : int {
  OS_COLOR_NONE = 0,
  OS_COLOR_REVERSE_WHITE = 2,
  OS_COLOR_GREEN = 3,
  OS_COLOR_CYAN = 5,
  OS_COLOR_BOLD_YELLOW = 7,
  OS_COLOR_BOLD_RED = 8,
  OS_COLOR_BOLD_REVERSE_RED = 9,
};

#define OS_COLOR_RESET "\033[0m"

// The colour's escape sequence; any unknown number gives white.
const char *os_color_2_ansi(int colour);
// Colour 0 writes the text unchanged; others write sequence, text, reset.
int os_color_puts(FILE *stream, int colour, const char *text);
// Formats into 8192 bytes (longer texts are cut), then os_color_puts.
int os_color_printf(FILE *stream, int colour, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
