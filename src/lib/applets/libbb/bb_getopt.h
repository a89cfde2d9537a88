// The applets' option parser: an option string becomes a bit mask, one bit
// per letter in string order (then the long-only options), with arguments
// stored through pointers and a rule part for options that imply, clear,
// exclude or require each other and for the number of operands.
#pragma once
#include <cstdint>

namespace bb_opt_detail {
// The first letter of an option string, past the rule and ordering marks.
constexpr const char *letters(const char *s) {
  if (*s == '^') s++;
  if (*s == '!') s++;
  if (*s == '+' || *s == '-') s++;
  return s;
}
// The letter after the one at s, past its argument marks.
constexpr const char *next(const char *s) {
  s++;
  if (*s == ':') {
    s++;
    if (*s == '*' || *s == '+') s++;
    while (*s == ':') s++;
  }
  return s;
}
}  // namespace bb_opt_detail

// The mask bit that bb_getopt_flags gives `letter` of option string `opts`:
// one bit per distinct letter in string order (a repeated letter keeps its
// first bit). Used in constant expressions, a letter that the string lacks
// fails to compile.
constexpr uint32_t bb_opt_bit(const char *opts, char letter) {
  using namespace bb_opt_detail;
  int n = 0;
  for (const char *s = letters(opts); *s; s = next(s)) {
    bool seen = false;
    for (const char *t = letters(opts); t != s; t = next(t)) seen = seen || *t == *s;
    if (seen) continue;
    if (*s == letter) return 1u << n;
    n++;
  }
  throw "bb_opt_bit: letter not in the option string";
}

// The mask of the last successful parse; applets may set bits of their own.
extern uint32_t bb_option_mask;

// optstring: ["^"]["!"]["+"|"-"] letters as for getopt, where ":*" makes a
// list argument (bb_llist_t **) and ":+" a non-negative integer (int *);
// with "^" the rules follow the string's NUL. The variadic pointers: one per
// letter taking an argument (letter order), one per long-only option taking
// an argument (row order), then one int * per counted option of the rules.
// On error: the usage (bb_show_usage), or (uint32_t)-1 when "!" leads.
// Afterwards optind indexes the first operand.
uint32_t bb_getopt_flags(char **argv, const char *optstring, ...);
// longopts: rows of name, NUL, argument byte (0 none, 1 required, 2
// optional), value byte (a letter, or 255/254/253 for a long-only option);
// an empty name ends them.
uint32_t bb_getopt_flags_long(char **argv, const char *optstring, const char *longopts, ...);
