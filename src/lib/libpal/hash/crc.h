// Table-driven CRCs beside CRC-16: CRC-8/SMBUS, CRC-32/ISO-HDLC (zlib's) and
// CRC-64/REDIS, with the CRC-32 as text and over a whole file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libpal/hash/crc16.h"

// Width 8, polynomial 0x07, MSB first, no reflection, no final XOR, from
// init (0: CRC-8/SMBUS, check 0xF4). Null data logs an assertion, gives 0.
uint8_t hash_crc8(const void *data, size_t len, uint8_t init);
// Start with 0 and pass each result back in to continue (check 0xCBF43926).
uint32_t crc32_update(const void *data, size_t len, uint32_t prev);
// Jones polynomial, reflected, no final XOR; start with 0 (check 0xE9C6D914C4B8D9CA).
uint64_t crc64_update(const void *data, size_t len, uint64_t reg);
// "%x" of the CRC-32 of the data in one static buffer (the next call overwrites it).
const char *crc32_str(const void *data, size_t len);
// The CRC-32 of the file's bytes from 0; -1 when the open or a read fails.
int crc32_file(const char *path, uint32_t *out);
