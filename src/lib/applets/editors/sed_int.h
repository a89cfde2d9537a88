// sed's per-run state, its compiled commands and expressions, and the calls
// shared by the compiler, the line engine, the applet and the string entry.
#pragma once
#include <regex.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "applets/editors/editors.h"
#include "libpal/memory/lbuf.h"
#include "libpal/regex/re_literal.h"

struct qxfile_t;

// A compiled expression with its literal fast path: an expression that is
// plain text is searched without the regular-expression engine, and any
// other is tried only where the text that every match holds occurs.
struct sed_regex_t {
  regex_t re;
  bool icase = false;
  bool exact = false;     // plain text: the searcher alone decides
  re_lit_search lit;      // the plain text or the required text (folded with icase)
  ~sed_regex_t() { regfree(&re); }
};

// A "w" file, one per distinct name; /dev/stdout is the run's own output.
struct sed_wfile_t {
  sed_wfile_t *next;
  char *name;
  qxfile_t *stream;  // null for the run's output
  char last_char;    // the last byte written, '\n' before any
};

enum : uint8_t {
  SED_CMD_INVERT = 1,    // "!"
  SED_CMD_IN_RANGE = 2,  // inside its range
  SED_CMD_SUB_P = 4,     // s flag p
  SED_CMD_BEG_PREV = 8,  // the first address is the empty expression
  SED_CMD_END_PREV = 16,
  SED_CMD_SUB_G = 32,    // s flag g: the wanted match and every later one
};

// Line numbers: 0 none, -1 the last line, -2 a numeric range already
// started (first line); -(N+2) for "+N" (second line).
struct sed_cmd_t {
  sed_cmd_t *next;
  sed_regex_t *beg_match;
  sed_regex_t *end_match;
  sed_regex_t *sub_match;  // null: the previous expression at run time
  int64_t beg_line, beg_line_orig;
  int64_t end_line, end_line_orig;
  sed_wfile_t *sw_file;
  char *string;  // label, file name, a/i/c text, y table (256 bytes) or s replacement
  size_t string_len;
  int which_match;  // s: the wanted match, from 1 (0: every match)
  uint8_t flags;
  char sw_eol;
  char cmd;
  bool plain_repl;  // the replacement has no "&" and no backslash
  sed_cmd_t *jump;  // a branch's target once looked up (its ":" command)
  bool jump_known;
};

// The in-memory input of the string entry.
struct sed_text_reader_t {
  uint32_t pos;
  uint32_t len;
  const char *text;
};

struct sed_state_t {
  int quiet = 0;
  int regex_flags = REG_EXTENDED;
  qxfile_t *output = nullptr;
  char *tmp_name = nullptr;  // the in-place temporary file while it is open
  std::string hold;
  uint8_t exit_code = 0;
  int current_input = 0, last_input = -1;
  std::vector<const char *> input_list;
  qxfile_t *cur_stream = nullptr;
  regmatch_t slots[10] = {};
  sed_regex_t *previous = nullptr;
  sed_cmd_t *cmd_head = nullptr;
  sed_cmd_t **cmd_tail = &cmd_head;
  std::vector<std::string> append_queue;
  sed_wfile_t *wfiles = nullptr;
  std::string pending;
  bool has_pending = false;
  std::string obuf;  // the new pattern space while a substitution runs
  lbuf_t *lbuf = nullptr;
  sed_text_reader_t *reader = nullptr;
  int (*output_cb)(const char *text, int len, void *ctx) = nullptr;
  void *output_ctx = nullptr;
  verror_t *error = nullptr;
  bb_sed_req_t *req = nullptr;

  // ---- owned beyond the record ----
  std::vector<std::unique_ptr<sed_regex_t>> regexes;
  char out_last = '\n';  // last byte written to the run's output
  std::string scratch;   // callback pieces, folded lines
  std::string fold;
  bool quit = false;     // "q" ran: no further input or file
  bool read_failed = false;  // an input could not be read to its end
  int compiled_regexes = 0;

  // ---- the line engine ----
  int64_t linenum = 0;
  std::string ps;      // pattern space
  int ps_eol = '\n';   // its end: '\n', 0, or -1 for none
  std::string next;    // the line read ahead
  int next_eol = '\n';
  bool have_next = false;
  bool in_open = false;    // an input of the pass is open
  bool in_reader = false;  // it is the text reader
  bool substituted = false;
};

sed_state_t *sed_state_new(bb_sed_req_t *req);
void sed_state_free(sed_state_t *state);
void sed_add_cmd(sed_state_t *state, const char *line);
void sed_add_cmd_block(sed_state_t *state, const char *text);
// Runs the script over inputs current_input..last_input.
void sed_process_files(sed_state_t *state);
// Ends the run with "unterminated {" when a block has no "}".
void sed_check_blocks(sed_state_t *state);
// Every command's line addresses back to their written values.
void sed_reset_ranges(sed_state_t *state);

// The sed error calls: into the string entry's record (code -1) or through
// the applet messages, then the run ends.
[[noreturn]] void bb_error_msg_and_die2(sed_state_t *state, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void bb_simple_error_msg_and_die2(sed_state_t *state, const char *text);

// Compiles an expression with the state's flags (plus ignore-case).
sed_regex_t *sed_regcomp(sed_state_t *state, const std::string &text, bool icase);
// Finds the first match at or after start in [line, line + len) into
// slots (with notbol "^" cannot match at start); true when one was found.
bool sed_regexec(sed_state_t *state, sed_regex_t *re, const char *line, size_t len, size_t start, bool notbol,
                 regmatch_t *slots, int nslots);
