// Byte sizes as texts: numbers with unit suffixes ("2m", "1.5K", "10kB") read into counts, and counts
// written in the short human form ("1.5K") or in a given unit. Reading never depends on the process locale.
#pragma once
#include <cstddef>
#include <cstdint>

// One row of a suffix table: a name and its multiplier; a table ends with a row whose name is NULL.
struct str_size_unit_t {
  const char *name;
  uint64_t mult;
};

// The default table: c 1, w 2, b 512; k and K powers of 1024 (up to P); kB, kD, MB, MD ... powers of 1000.
extern const str_size_unit_t str_size_units[];

// The count of a size text (the number may have decimals); 0 for NULL, a text that begins with '+', '-'
// or white space, a text over 256 characters, three or more letters at the end, or an unknown suffix.
// The suffix (up to two letters) is matched case-blind, the first matching row of the table winning.
// Counts of 2^64 and above saturate at UINT64_MAX. table NULL means the default table.
uint64_t str_size_parse(const char *text, const str_size_unit_t *table);
uint64_t str_size_atoi(const char *text);

// count 0 gives "0"; unit > 0 gives the rounded count of units; unit 0 the human form with one decimal and a
// letter of "KMGTPEZY" ("1.5K", "1023" below 1024). Returns out; NULL (out emptied) when it does not fit.
char *str_size_fmt(uint64_t count, uint64_t unit, char *out, size_t size);
// The same in a per-thread buffer of 21 bytes: use it at once.
const char *str_size_fmt_s(uint64_t count, uint64_t unit);
