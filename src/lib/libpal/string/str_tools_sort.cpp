// Sorting helpers of the string tools: characters (as signed chars), text
// pointers, records by their first text field, and pointers by address.
#include "libpal/string/str_tools.h"
#include "libpal/utils/cmp.h"
#include "libpal/utils/sort.h"

void str_sort_chars(char *chars, size_t n) {
  if (chars != nullptr) pl_qsort(chars, n, 1, cmp_pchar);
}

void str_sort_pstr(char **texts, size_t n) {
  if (texts != nullptr) pl_qsort(texts, n, sizeof(char *), cmp_pstr);
}

void str_sort_pobj_str(void **records, size_t n) {
  if (records != nullptr) pl_qsort(records, n, sizeof(void *), cmp_pobj_str);
}

void str_sort_pptr(void **pointers, size_t n) {
  if (pointers != nullptr) pl_qsort(pointers, n, sizeof(void *), cmp_pptr);
}
