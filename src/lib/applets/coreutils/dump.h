// The dump engine behind od: a small format language (iteration counts, byte
// counts, printf-like conversions and a few of its own) applied block by block.
#pragma once
#include <cstdint>

// Print unit kinds.
enum : uint32_t {
  DUMP_PR_ADDRESS = 1,    // "_a" / "_A": the input offset
  DUMP_PR_BPAD = 2,       // blank pad (not made by this engine)
  DUMP_PR_ESC_CHAR = 4,   // "_c": C escapes, printable bytes, else octal
  DUMP_PR_CHAR = 8,       // "%c"
  DUMP_PR_FLOAT = 16,     // e E f g G
  DUMP_PR_INT = 32,       // d i
  DUMP_PR_PRINTABLE = 64, // "_p": the byte or "."
  DUMP_PR_STR = 128,      // "%s"
  DUMP_PR_NAMED = 256,    // "_u": control names, the byte, or hex
  DUMP_PR_UINT = 512,     // o u x X
  DUMP_PR_TEXT = 1024,    // literal text only
};

// Format unit flags.
enum : uint32_t {
  DUMP_FU_IGNORE = 1,  // holds an end-address conversion: ends its format string in normal blocks
  DUMP_FU_SETREP = 2,  // the iteration count was given
};

// Duplicate-block states (dump_t.vflag).
enum : uint8_t { DUMP_ALL = 0, DUMP_DUP = 1, DUMP_FIRST = 2, DUMP_WAIT = 3 };

// One printf conversion as parsed from its text.
struct dump_spec_t {
  uint8_t minus, zero, space, plus, hash;
  char conv;       // d i o u x X c s e E f g G
  int32_t width;   // 0: none
  int32_t prec;    // -1: none
  char fmt[32];    // the conversion rebuilt for the system's printf (floating point)
};

// A print unit: one conversion with the literal text around it. Its text is
// text[0, pre_len) before the conversion, text[post_off, text_len) after it;
// a literal-text unit is all "after" text (pre_len == post_off == 0).
struct dump_pr_t {
  dump_pr_t *next;
  uint32_t kind;
  uint32_t bcnt;
  char *cchar;    // the conversion character inside text
  char *text;
  char *nospace;  // trailing blank left out on the unit's last repetition, or null
  uint32_t pre_len, post_off, text_len;
  dump_spec_t spec;
};

struct dump_fu_t {
  dump_fu_t *next;
  dump_pr_t *prs;
  uint32_t flags;
  int32_t reps;  // iteration count (1 unless given)
  int32_t bcnt;  // byte count (0 when not given, the units' sum after rewriting)
  char *fmt;     // the quoted text, backslash escapes converted
};

struct dump_fs_t {
  dump_fs_t *next;
  dump_fu_t *fus;
  int32_t bcnt;  // bytes per block this format string shows
};

struct dump_out_t;

// The state of one run; made by dump_new, all of it in the applets' arena.
struct dump_t {
  int64_t skip;      // bytes still to skip at the start of the input
  int32_t length;    // bytes still to show; -1 no limit
  uint8_t vflag;
  dump_fs_t *fs_head;
  const char *eof_text;    // printed instead of the rest when the data ends inside a block
  uint64_t address;        // input offset of the block being read or shown
  char **files;            // remaining file operands (null-terminated)
  dump_fs_t *end_fs;       // the format string holding the end-address unit
  dump_fu_t *end_fu;       // that unit
  uint64_t saved_address;  // the block before the current one
  uint64_t end_address;    // just past the last byte when the input ended inside a block; else 0
  int32_t block_size;
  uint8_t exit_value;      // 1 after any input failed
  uint8_t input_started;
  uint8_t need_next_file;
  uint8_t *cur_block, *prev_block;
  // the input being read
  struct qxfile_t *in;
  const char *in_name;
  dump_out_t *out;
};

dump_t *dump_new();
// Parses one format string and appends it; a malformed one ends the applet.
void dump_add(dump_t *dump, const char *text);
// Shows the files (or the standard input when there are none); the exit value.
int dump_run(dump_t *dump, char **files);
