// Sorting helpers of the string tools: characters (as signed chars), text
// pointers, records by their first text field, and pointers by address.
#include <algorithm>
#include <cstring>
#include <functional>

#include "libpal/string/str_tools.h"

void str_sort_chars(char *chars, size_t n) {
  if (chars == nullptr) return;
  std::sort(chars, chars + n,
            [](char a, char b) { return static_cast<signed char>(a) < static_cast<signed char>(b); });
}

void str_sort_pstr(char **texts, size_t n) {
  if (texts == nullptr) return;
  std::sort(texts, texts + n, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
}

void str_sort_pobj_str(void **records, size_t n) {
  if (records == nullptr) return;
  std::sort(records, records + n, [](void *a, void *b) {
    return strcmp(*static_cast<char **>(a), *static_cast<char **>(b)) < 0;
  });
}

void str_sort_pptr(void **pointers, size_t n) {
  if (pointers == nullptr) return;
  std::sort(pointers, pointers + n, std::less<void *>());
}
