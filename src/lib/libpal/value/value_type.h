// Value type codes shared by the typed values, the binary record fields, the
// rule expressions, the comparators and the typed arrays.
#pragma once

// Each value code is even; the code plus one is its pointer form: a pointer to
// such a value held elsewhere. Sort and search comparators work on the pointer
// forms, because they are handed pointers to elements.
enum : int {
  VALUE_TYPE_U8 = 2,
  VALUE_TYPE_U8_PTR = 3,
  VALUE_TYPE_U16 = 6,
  VALUE_TYPE_U16_PTR = 7,
  VALUE_TYPE_S32 = 8,
  VALUE_TYPE_S32_PTR = 9,
  VALUE_TYPE_U32 = 10,
  VALUE_TYPE_U32_PTR = 11,
  VALUE_TYPE_S64 = 12,
  VALUE_TYPE_S64_PTR = 13,
  VALUE_TYPE_U64 = 14,
  VALUE_TYPE_U64_PTR = 15,
  VALUE_TYPE_CHAR = 16,  // compared as a signed char
  VALUE_TYPE_CHAR_PTR = 17,
  VALUE_TYPE_INT = 22,
  VALUE_TYPE_INT_PTR = 23,
  VALUE_TYPE_UPTR = 24,  // pointer-sized unsigned value (64 bits here)
  VALUE_TYPE_UPTR_PTR = 25,
  VALUE_TYPE_DOUBLE = 26,
  VALUE_TYPE_DOUBLE_PTR = 27,
  VALUE_TYPE_STRING = 28,      // a NUL-terminated text
  VALUE_TYPE_STRING_PTR = 29,  // a pointer to a string pointer
};

// The pointer form of a value code, and the test for one.
constexpr int value_type_ptr(int code) { return code | 1; }
constexpr bool value_type_is_ptr(int code) { return (code & 1) != 0; }
