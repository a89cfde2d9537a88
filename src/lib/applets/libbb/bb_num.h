// Strict number conversions for applet option values (the whole text must
// be a number, optionally with a unit suffix, inside a range; any error ends
// the applet) and the human-readable size text of ls and du.
#pragma once
#include <cstdint>

// A suffix and its multiplier; a table ends with a row whose multiplier is 0.
struct bb_suffix_t {
  char suffix[4];
  uint32_t mult;
};

// Four cores (unsigned and signed, 64 and 32 bits), seven entries each:
//   _range_sfx (text, base, lo, hi, sfx)  the core itself
//   x..._range (text, base, lo, hi), x..._sfx (text, base, sfx), x... (text, base)
//   xato..._range_sfx (text, lo, hi, sfx), _range (text, lo, hi), _sfx (text, sfx), (text)
// The xato forms are base 10; forms without a range take the type's full range.
unsigned long long bb_xstrtoull_range_sfx(const char *s, int base, unsigned long long lo, unsigned long long hi,
                                          const bb_suffix_t *sfx);
unsigned long long bb_xstrtoull_range(const char *s, int base, unsigned long long lo, unsigned long long hi);
unsigned long long bb_xstrtoull_sfx(const char *s, int base, const bb_suffix_t *sfx);
unsigned long long bb_xstrtoull(const char *s, int base);
unsigned long long bb_xatoull_range_sfx(const char *s, unsigned long long lo, unsigned long long hi,
                                        const bb_suffix_t *sfx);
unsigned long long bb_xatoull_range(const char *s, unsigned long long lo, unsigned long long hi);
unsigned long long bb_xatoull_sfx(const char *s, const bb_suffix_t *sfx);
unsigned long long bb_xatoull(const char *s);

long long bb_xstrtoll_range_sfx(const char *s, int base, long long lo, long long hi, const bb_suffix_t *sfx);
long long bb_xstrtoll_range(const char *s, int base, long long lo, long long hi);
long long bb_xstrtoll_sfx(const char *s, int base, const bb_suffix_t *sfx);
long long bb_xstrtoll(const char *s, int base);
long long bb_xatoll_range_sfx(const char *s, long long lo, long long hi, const bb_suffix_t *sfx);
long long bb_xatoll_range(const char *s, long long lo, long long hi);
long long bb_xatoll_sfx(const char *s, const bb_suffix_t *sfx);
long long bb_xatoll(const char *s);

uint32_t bb_xstrtou_range_sfx(const char *s, int base, uint32_t lo, uint32_t hi, const bb_suffix_t *sfx);
uint32_t bb_xstrtou_range(const char *s, int base, uint32_t lo, uint32_t hi);
uint32_t bb_xstrtou_sfx(const char *s, int base, const bb_suffix_t *sfx);
uint32_t bb_xstrtou(const char *s, int base);
uint32_t bb_xatou_range_sfx(const char *s, uint32_t lo, uint32_t hi, const bb_suffix_t *sfx);
uint32_t bb_xatou_range(const char *s, uint32_t lo, uint32_t hi);
uint32_t bb_xatou_sfx(const char *s, const bb_suffix_t *sfx);
uint32_t bb_xatou(const char *s);

int32_t bb_xstrtoi_range_sfx(const char *s, int base, int32_t lo, int32_t hi, const bb_suffix_t *sfx);
int32_t bb_xstrtoi_range(const char *s, int base, int32_t lo, int32_t hi);
int32_t bb_xstrtoi_sfx(const char *s, int base, const bb_suffix_t *sfx);
int32_t bb_xstrtoi(const char *s, int base);
int32_t bb_xatoi_range_sfx(const char *s, int32_t lo, int32_t hi, const bb_suffix_t *sfx);
int32_t bb_xatoi_range(const char *s, int32_t lo, int32_t hi);
int32_t bb_xatoi_sfx(const char *s, const bb_suffix_t *sfx);
int32_t bb_xatoi(const char *s);

int bb_xnum_nonneg_int(const char *s);  // 0..2147483647
uint16_t bb_xnum_u16(const char *s);    // 0..65535

// value (times block_size when above 1) as "1.5K"-style text, or in whole
// display_unit units when that is not 0; block_size 0 rounds to a whole
// number with its unit letter. The text lives in the four-slot text ring.
const char *bb_human_size(unsigned long long value, unsigned long block_size, unsigned long display_unit);
