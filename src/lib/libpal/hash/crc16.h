// CRC-16/UMTS (polynomial 0x8005, most significant bit first, no reflection,
// no final XOR) kept in a byte-exchanged register.
#pragma once
#include <cstddef>
#include <cstdint>

// Continues the CRC from reg over len bytes. Both reg and the result are the
// byte-exchanged register: from 0 over "123456789" the result is 0xE8FE
// (the CRC-16/UMTS check 0xFEE8 with its bytes exchanged).
uint16_t crc16_update(const void *data, size_t len, uint16_t reg);
