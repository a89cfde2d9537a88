// The applets' option parser: an option string becomes a bit mask, one bit
// per letter in string order (then the long-only options), with arguments
// stored through pointers and a rule part for options that imply, clear,
// exclude or require each other and for the number of operands.
#pragma once
#include <cstdint>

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
