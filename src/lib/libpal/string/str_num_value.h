// The typed value value2_t: a value type code and an 8-byte union. The number
// literal parser returns one; the settable variables keep their integer in one.
#pragma once
#include <cstdint>

#include "libpal/value/value_type.h"

struct value2_t {
  int type;  // a VALUE_TYPE_* code; it tells which member of v holds the value
  union {
    int32_t s32;   // VALUE_TYPE_S32
    uint32_t u32;  // VALUE_TYPE_U32
    int64_t s64;   // VALUE_TYPE_S64
    uint64_t u64;  // VALUE_TYPE_U64
    int i;         // VALUE_TYPE_INT
    int *pi;       // VALUE_TYPE_INT_PTR: an int held elsewhere
    double d;      // VALUE_TYPE_DOUBLE
  } v;
};
