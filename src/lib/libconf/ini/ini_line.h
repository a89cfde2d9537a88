// Classifying one INI line, shared by the parser and by the writer's check
// that an entry reads back as it was written.
#pragma once
#include <cstring>

#include "libpal/string/str_tools.h"

enum ini_line_kind { INI_LINE_EMPTY, INI_LINE_COMMENT, INI_LINE_SECTION, INI_LINE_VALUE, INI_LINE_ERROR };

// line: a line trimmed at both ends, shorter than INI_LINE_SIZE. name and
// value: buffers of INI_LINE_SIZE bytes, filled for a section (name) and for
// a key and value (both trimmed as the file format reads them).
ini_line_kind ini_line_parse(const char *line, char *name, char *value);

// Cuts the newline and every white space at the end of line; its new length.
inline size_t ini_rtrim(char *line) {
  size_t len = strlen(line);
  while (len > 0 && str_is_space((unsigned char)line[len - 1])) len--;
  line[len] = 0;
  return len;
}
