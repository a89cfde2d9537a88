// grep's run: the option bits, the pattern items, the literal prefilter and
// the per-run variables shared by the applet and the line scanner.
#pragma once
#include <regex.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "applets/libbb/bb_getopt.h"
#include "libpal/regex/re_literal.h"

struct qxfile_t;

constexpr const char kGrepOpts[] = "^lnqvscFiHhe:*f:*LorRm:+wxA:+B:+C:+EzaI\0H-h:c-n:q-n:l-n:";
#define GREP_OPT(c) bb_opt_bit(kGrepOpts, c)
enum : uint32_t {
  GREP_l = GREP_OPT('l'),
  GREP_n = GREP_OPT('n'),
  GREP_q = GREP_OPT('q'),
  GREP_v = GREP_OPT('v'),
  GREP_s = GREP_OPT('s'),
  GREP_c = GREP_OPT('c'),
  GREP_F = GREP_OPT('F'),
  GREP_i = GREP_OPT('i'),
  GREP_H = GREP_OPT('H'),
  GREP_h = GREP_OPT('h'),
  GREP_e = GREP_OPT('e'),
  GREP_f = GREP_OPT('f'),
  GREP_L = GREP_OPT('L'),
  GREP_o = GREP_OPT('o'),
  GREP_r = GREP_OPT('r'),
  GREP_R = GREP_OPT('R'),
  GREP_m = GREP_OPT('m'),
  GREP_w = GREP_OPT('w'),
  GREP_x = GREP_OPT('x'),
  GREP_A = GREP_OPT('A'),
  GREP_B = GREP_OPT('B'),
  GREP_C = GREP_OPT('C'),
  GREP_E = GREP_OPT('E'),
};
#undef GREP_OPT

// One pattern, in the order given. The expression is compiled at its
// first use.
struct grep_pattern_t {
  std::string text;
  std::string folded;  // fixed strings with -i: the text in lower case
  regex_t re{};
  bool compiled = false;
  bool plain = false;  // an expression without special characters: a fixed string
  re_lit_search lit;   // fixed strings and plain expressions: the searcher of text (or folded)
  ~grep_pattern_t() {
    if (compiled) regfree(&re);
  }
};

struct grep_run_t {
  uint32_t opts = 0;
  int max_count = -1;  // -m; -1 when not given
  int after = 0, before = 0;
  bool invert = false;
  bool print_filename = false;
  bool open_error = false;
  bool match_nothing = false;
  bool context_printed = false;  // a line was written with context on  // -f gave no pattern at all
  int regex_flags = 0;
  std::vector<std::unique_ptr<grep_pattern_t>> patterns;
  const char *cur_name = nullptr;

  // Literal prefilter: a line can match only where one of these occurs
  // (in the folded text with -i).
  std::unique_ptr<re_multi_search> pre;
  bool pre_fold = false;

  std::string out;      // pending standard output
  std::string fold;       // folded text of the region the prefilter searches
  std::string line_fold;  // folded text of the line being matched
  std::vector<char> buf;  // input chunk
  std::deque<std::pair<std::string, int64_t>> before_lines;  // -B context
};

// Greps one open stream: 1 when it selected a line (or printed the name
// under -l/-L), else 0.
int grep_file(grep_run_t &run, qxfile_t *f);
// Builds the prefilter from the patterns when every one reveals literal
// text that its matches contain.
void grep_setup_prefilter(grep_run_t &run);
void grep_flush(grep_run_t &run);
