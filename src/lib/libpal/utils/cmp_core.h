// Inline cores behind the comparators and searches: three-way comparison of
// typed values, the word and memory loads, and the halving binary search.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pl_cmp {

static_assert(sizeof(uintptr_t) >= sizeof(uint64_t), "64-bit values travel in pointer-sized words");

// The order of each element type: char signed, pointers as unsigned numbers.
template <class T> struct order { using type = T; };
template <> struct order<char> { using type = signed char; };
template <> struct order<void *> { using type = uintptr_t; };
template <class T> using order_t = typename order<T>::type;

template <class T> constexpr int three_way(T a, T b) { return (a > b) - (a < b); }

// A value passed by value in a pointer-sized argument.
template <class T> inline T from_word(const void *p) {
  return static_cast<T>(reinterpret_cast<uintptr_t>(p));
}
// A value read through a pointer (any alignment).
template <class T> inline T load(const void *p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

// A value mapped to its order type.
template <class T> constexpr order_t<T> ordered(T v) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<uintptr_t>(v);
  else
    return static_cast<order_t<T>>(v);
}

// The typed order of two elements in memory: what the typed arrays sort by.
template <class T> inline int elem_cmp(const void *a, const void *b) {
  return three_way(ordered(load<T>(a)), ordered(load<T>(b)));
}

// Halving search: r = probe(element) compares the key with the element.
// Returns the index of an equal element or -1.
template <class Probe>
inline long bsearch_core(const void *base, size_t n, size_t width, Probe probe) {
  const char *b = static_cast<const char *>(base);
  const char *low = b;
  while (n > 0) {
    size_t half = n / 2;
    const char *mid = low + half * width;
    int r = probe(mid);
    if (r < 0) {
      n = half;
    } else if (r == 0) {
      return static_cast<long>(static_cast<size_t>(mid - b) / width);
    } else {
      low = mid + width;
      n -= half + 1;
    }
  }
  return -1;
}

}  // namespace pl_cmp
