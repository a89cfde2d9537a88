// Non-cryptographic random sources: the xorshift generator seeded at
// start-up, 32-bit values from the C library's rand, a 31-word additive
// generator, random texts and GUIDs. Nothing here protects anything.
#pragma once
#include <cstddef>
#include <cstdint>

void pl_xorshift32_seed(uint32_t seed);
uint32_t pl_xorshift32();
uint32_t pl_rand32();
uint32_t pl_random_u32();
// A pl_rand32 value in [low, high).
uint32_t pl_rand_range(uint32_t low, uint32_t high);
void pl_random_seed(uint64_t seed);
long pl_random();

// length - 1 characters and a NUL; a length below 2 leaves buf untouched.
void pl_rand_str(char *buf, size_t length);
void pl_rand_hex_str(char *buf, size_t length);
// Classes: 1 digits, 2 lower case, 4 upper case, 8 the extra characters
// (implied by extra). Drawn again until every requested class appears.
// Returns buf, or 0 (untouched) for a length below 2.
char *pl_rand_str2(char *buf, size_t length, const char *extra, int classes);

constexpr size_t PL_GUID_MAX_STR = 40;
void guid_get_buf(void *buf, size_t len);  // len must be 16
// "{%08X-%04X-%04X-%04X-%04X%04X%04X}"; len must be at least PL_GUID_MAX_STR.
char *guid_fmt_str(const void *guid, char *buf, size_t len);
char *guid_get_str(char *buf, size_t len);
