// Helpers shared by the string vector and the string array: the sort and the
// removal of repeated neighbours, with the comparator that the flags choose.
#pragma once
#include <cstdint>

namespace qx_strvec {

// Sorts items by the flags' comparator: texts (0x1/0x2), addresses (0x4), or
// the text in the first field of pointed-to records (0x8); -1 when no bit is set.
int sort(char **items, uint32_t count, uint32_t flags);
// Sorts, keeps the first of each run of equal entries and frees the dropped
// ones when owned (0x1); returns the new count, or -1.
int unique(char **items, uint32_t count, uint32_t flags);

}  // namespace qx_strvec
