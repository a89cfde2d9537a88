// The recent-lines buffer: the newest text kept in a fixed buffer supplied by its owner, oldest whole lines
// dropped first. It never allocates.
#pragma once
#include <cstddef>
#include <cstdint>

// Invariant: text[length] is NUL and length < size.
struct str_lines_t {
  char *text;
  uint32_t size;
  uint32_t length;
};

void str_lines_init(str_lines_t *lines, char *buf, size_t size);
// Appends text, first dropping as few whole lines from the front as make room. 0, or -1 (nothing changes) for a
// text that would not fit even into the empty buffer.
int str_lines_add(str_lines_t *lines, const char *text);
