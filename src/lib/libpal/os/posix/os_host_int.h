// The interface record that the MAC listing reads from the system, and the
// selection over a list of them, apart from the system so it can be tested.
#pragma once
#include <cstdint>

#include "libpal/utils/array.h"

struct os_mac_if_t {
  const char *name;
  unsigned index;      // interface index
  uint8_t addr[6];     // link-level address
};

// The qualifying addresses of ifs (in any order), examined from the highest
// index to the lowest, as a new u64 array; null when memory runs out.
array_t *os_mac_collect(const os_mac_if_t *ifs, int count);
// The six bytes as a 48-bit number, and the "%llx" text of one into buf.
uint64_t os_mac_bytes_to_u64(const uint8_t addr[6]);
const char *os_mac_u64_str(uint64_t mac, char *buf, unsigned size);
// Mode 0 first, 1 smallest, 2 largest of a u64 array; 0 when empty.
uint64_t os_mac_pick(const array_t *list, int mode);
