// The typed value value2_t (a value type code and an 8-byte union) and its
// helpers: text in and out for the integer forms, widening reads, negation.
#pragma once
#include <cstddef>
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

// Integer forms only (VALUE_TYPE_INT in the union, VALUE_TYPE_INT_PTR through
// the pointer). A text that is no whole decimal int (blanks around it
// allowed) is refused with -1 and leaves the value as it was; other types log
// "unsupport type=%d\n" and give -1.
int value2_set_str(value2_t *value, const char *text);
// "%d" of the integer into buf; 0, or -1 (other types, a null pointer, no room).
int value2_get_str(const value2_t *value, char *buf, size_t size);

// Reads of the number types S32 (sign-extended), U32, S64, U64 and DOUBLE
// (truncated toward zero). Other types log "unsupport type=%d\n", dump the
// stack and give -1 (-1.0 for the double form).
uint64_t value2_get_u64(const value2_t *value);
int64_t value2_get_i64(const value2_t *value);
double value2_get_double(const value2_t *value);

// Negates in place. S32, S64 and DOUBLE give -2 when the value was negative
// before (0 otherwise); U32 and U64 wrap modulo 2^32 and 2^64 and give 0.
// The most negative integers negate to themselves (two's complement) and give
// -2. Other types log, dump the stack and give -1.
int value2_minus(value2_t *value);
