// The awk interpreter's shared records: the per-run state, values, hashes,
// syntax-tree nodes, token classes and the calls between its files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <regex.h>

#include "applets/editors/editors.h"
#include "libpal/memory/lbuf.h"

struct qxfile_t;

// ---- value flags ----
enum : uint32_t {
  VF_NUMBER = 0x0001,
  VF_ARRAY = 0x0002,
  VF_CACHED = 0x0100,
  VF_USER = 0x0200,
  VF_SPECIAL = 0x0400,
  VF_WALK = 0x0800,
  VF_FIXED = 0x1000,
  VF_CHILD = 0x2000,
  VF_ASSIGNED = 0x4000,
  VF_OWNHASH = 0x8000,  // the array hash belongs to this (local) variable
  VF_DONTFREE = VF_FIXED,
  VF_KEEP = VF_ARRAY | VF_SPECIAL | VF_WALK | VF_CHILD | VF_ASSIGNED | VF_OWNHASH,
};

struct awk_hash_t;
struct awk_var_t {
  uint32_t flags;
  uint32_t len;  // length of s (valid whenever s is set)
  char *s;       // NUL-terminated text or null
  double d;
  union {
    awk_hash_t *array;
    awk_var_t *parent;
  } x;
};

// ---- hashes ----
struct awk_hitem_t {
  awk_var_t v;  // payload: a variable, a file record or a function record
  awk_hitem_t *next;
  uint32_t hval;
  uint32_t nlen;
  char name[1];
};

struct awk_hash_t {
  unsigned nel;
  unsigned csize;
  unsigned glen;  // growths done
  unsigned nbytes;
  awk_hitem_t **items;
  // A lookup index over the same items for large hashes (open addressing,
  // power-of-two size); the chains keep the bucket order that for-in walks.
  awk_hitem_t **idx;
  unsigned idx_mask;
};

// ---- nodes ----
struct awk_re_t {
  regex_t re;
  regex_t ire;
  uint8_t have_ire;
  uint8_t have_re;
  uint8_t literal;  // no special character: matched as a plain substring
  char *src;
  awk_re_t *next;  // every compiled expression of the run, to be released
};

struct awk_func_t;
struct awk_node_t {
  uint32_t info;
  int line;
  union {
    awk_node_t *n;
    awk_var_t *v;
    int i;
    awk_func_t *f;
    awk_re_t *re;
    const char *name;
  } l, r;
  awk_node_t *a;    // parent while parsing an expression; next statement in a chain
  awk_node_t *alt;  // else branch, loop step, range end
  uint32_t flags;   // parse and run state bits of the node
};

struct awk_func_t {
  int nargs;
  int defined;
  awk_node_t *body;
  const char *name;
};

// A file or pipe of the file table, or the main input.
struct awk_file_t {
  qxfile_t *f;    // stream, or null for a command pipe
  int fd;         // pipe descriptor of a command
  int pid;        // command's process id
  char *buf;      // record buffer (NUL-terminated data)
  unsigned pos;   // start of unread data
  unsigned len;   // end of data
  unsigned size;
  uint8_t is_pipe;
  uint8_t eof;
  uint8_t is_std;
  uint8_t writing;
  uint8_t is_open;  // the main input: an input is open
};

// Splitter: c is the single separator (0 each character, ' ' blank runs) or
// re is set for a regular-expression separator.
struct awk_split_t {
  int c;
  awk_re_t *re;
};

// ---- information word ----
constexpr uint32_t P(uint32_t p) { return p << 24; }
enum : uint32_t {
  PRIMASK = 0x7F000000,
  PRIMASK2 = 0x7E000000,
  OF_RES1 = 0x010000,  // evaluate left
  OF_RES2 = 0x020000,  // evaluate right
  OF_STR1 = 0x040000,
  OF_STR2 = 0x080000,
  OF_NUM1 = 0x100000,
  OF_REQUIRED = 0x200000,
  OPCLSMASK = 0xFF00,
  OPNMASK = 0x7F,
  // node kinds (bits 8..15)
  OC_DELETE = 0x0100,
  OC_EXEC = 0x0200,
  OC_NEWSOURCE = 0x0300,
  OC_PRINT = 0x0400,
  OC_PRINTF = 0x0500,
  OC_WALKINIT = 0x0600,
  OC_BR = 0x0700,
  OC_BREAK = 0x0800,
  OC_CONTINUE = 0x0900,
  OC_EXIT = 0x0A00,
  OC_NEXT = 0x0B00,
  OC_NEXTFILE = 0x0C00,
  OC_TEST = 0x0D00,
  OC_WALKNEXT = 0x0E00,
  OC_BINARY = 0x1000,
  OC_BUILTIN = 0x1100,
  OC_COLON = 0x1200,
  OC_COMMA = 0x1300,
  OC_COMPARE = 0x1400,
  OC_CONCAT = 0x1500,
  OC_FBLTIN = 0x1600,
  OC_FIELD = 0x1700,
  OC_FNARG = 0x1800,
  OC_FUNC = 0x1900,
  OC_GETLINE = 0x1A00,
  OC_IN = 0x1B00,
  OC_LAND = 0x1C00,
  OC_LOR = 0x1D00,
  OC_MATCH = 0x1E00,
  OC_MOVE = 0x1F00,
  OC_PGETLINE = 0x2000,
  OC_REGEXP = 0x2100,
  OC_REPLACE = 0x2200,
  OC_RETURN = 0x2300,
  OC_SPRINTF = 0x2400,
  OC_TERNARY = 0x2500,
  OC_UNARY = 0x2600,
  OC_VAR = 0x2700,
  OC_CONST = 0x2800,
  OC_DONE = 0x2900,
  OC_GROUP = 0x2A00,  // the file name of getline "<" (a concatenation at 37)
  OC_IF = 0x2B00,
  OC_WHILE = 0x2C00,
  OC_DO = 0x2D00,
  OC_FOR = 0x2E00,
  OC_FORIN = 0x2F00,
  OC_BLOCK = 0x3000,
  OC_ARRAY = 0x3100,  // element of a global array (l.v array var, r.n subscript)
  OC_PARRAY = 0x3200, // element of a parameter array (l.i index)
  OC_PARAM = 0x3300,
  OC_LENGTH = 0x3400,
};

// Node flags.
enum : uint32_t {
  NF_TERN_OPEN = 1,   // a "?" still waiting for its ":"
  NF_IN_RANGE = 2,    // inside a range pattern
  NF_PURE = 4,        // evaluation has no side effects
};

// Token classes (bit numbers).
enum : int {
  TC_LPAREN = 0, TC_RPAREN, TC_REGEXP, TC_OUTRDR, TC_UOPPOST, TC_UOPPRE1, TC_BINOPX, TC_IN, TC_COMMA, TC_PIPE,
  TC_UOPPRE2, TC_ARRTERM, TC_LBRACE, TC_RBRACE, TC_SEMICOL, TC_NEWLINE, TC_STATX, TC_WHILE, TC_ELSE, TC_BUILTIN,
  TC_LENGTH, TC_GETLINE, TC_FUNCDECL, TC_BEGIN, TC_END, TC_EOF, TC_VARIABLE, TC_ARRAY, TC_FUNCTION, TC_STRING,
  TC_NUMBER,
};
constexpr uint32_t B(int c) { return 1u << c; }
enum : uint32_t {
  TS_UOPPRE = B(TC_UOPPRE1) | B(TC_UOPPRE2),
  TS_BINOP = B(TC_BINOPX) | B(TC_COMMA) | B(TC_PIPE) | B(TC_IN),
  TS_OPERAND = B(TC_VARIABLE) | B(TC_ARRAY) | B(TC_FUNCTION) | B(TC_BUILTIN) | B(TC_LENGTH) | B(TC_GETLINE) |
               B(TC_LPAREN) | B(TC_STRING) | B(TC_NUMBER),
  TS_OPSEQ = TS_OPERAND | TS_UOPPRE | B(TC_REGEXP),
  TS_STATEMNT = B(TC_STATX) | B(TC_WHILE),
  TS_ALWAYS = B(TC_IN) | B(TC_NEWLINE) | B(TC_STATX) | B(TC_WHILE) | B(TC_ELSE) | B(TC_BUILTIN) | B(TC_LENGTH) |
              B(TC_GETLINE) | B(TC_FUNCDECL) | B(TC_BEGIN) | B(TC_END),
  TS_CONCAT_L = B(TC_RPAREN) | B(TC_UOPPOST) | B(TC_ARRTERM) | B(TC_LENGTH) | B(TC_VARIABLE) | B(TC_STRING) |
                B(TC_NUMBER),
  TS_CONCAT_R = B(TC_LPAREN) | B(TC_UOPPRE1) | B(TC_UOPPRE2) | B(TC_BUILTIN) | B(TC_LENGTH) | B(TC_GETLINE) |
                B(TC_VARIABLE) | B(TC_ARRAY) | B(TC_FUNCTION) | B(TC_STRING) | B(TC_NUMBER),
  TS_NOTERM = B(TC_BINOPX) | B(TC_COMMA) | B(TC_LBRACE) | B(TC_RBRACE) | B(TC_SEMICOL) | B(TC_NEWLINE) | B(TC_IN) |
              B(TC_PIPE),
};

// Built-in function numbers (the information character).
enum : uint32_t {
  B_AND = 0, B_COMPL, B_LSHIFT, B_OR, B_RSHIFT, B_XOR, B_CLOSE, B_SYSTEM, B_FFLUSH, B_ATAN2, B_COS, B_EXP, B_INT,
  B_LOG, B_RAND, B_SIN, B_SQRT, B_SRAND, B_GENSUB, B_GSUB, B_INDEX, B_MATCH, B_SPLIT, B_SPRINTF, B_SUB, B_SUBSTR,
  B_SYSTIME, B_STRFTIME, B_MKTIME, B_TOLOWER, B_TOUPPER, B_LENGTH,
};

// Special variables, in creation order.
enum : int {
  CONVFMT = 0, OFMT, FS, OFS, ORS, RS, RT, FILENAME, SUBSEP, F0, ARGIND, ARGC, ARGV, ERRNO, FNR, NR, NF, IGNORECASE,
  ENVIRON, NUM_INTVAR
};

struct awk_text_reader_t {
  uint32_t toff;
  uint32_t tlen;
  const char *text;
};

// Small-block allocator inside the run's arena.
enum { AWK_POOL_CLASSES = 12 };
struct awk_pool_t {
  void *free_list[AWK_POOL_CLASSES];
  char *chunk;
  size_t chunk_left;
};

// Compiled dynamic regular expressions, by text.
enum { AWK_RE_CACHE = 64 };
struct awk_recache_t {
  awk_re_t *slot[AWK_RE_CACHE];
};

// Fields are kept in blocks of 64 that never move, so a pointer to a field
// stays valid while the field array grows.
enum { FBLOCK = 64 };

struct awk_state_t {
  double t_double;
  awk_node_t *begin_first, *begin_last;
  awk_node_t *main_first, *main_last;
  awk_node_t *end_first, *end_last;
  awk_node_t *break_ptr, *continue_ptr;
  int loop_depth;
  awk_hash_t *fdhash;  // parameters while parsing a function, then files
  awk_hash_t *fnhash;
  awk_hash_t *vhash;
  const char *progname;
  int lineno;
  int nfields;
  unsigned maxfields;
  awk_var_t **fblocks;
  unsigned nblocks;
  char *pos;
  char saved_ch;
  uint8_t source_kind;
  uint8_t icase;
  uint8_t exiting;
  uint8_t nextrec;
  uint8_t nextfile;
  uint8_t fsplit;
  uint8_t rollback;
  uint8_t concat_inserted;
  uint8_t in_function;
  uint32_t save_tclass;
  uint32_t save_tinfo;
  uint32_t t_info;
  uint32_t t_tclass;
  uint32_t t_prev_class;  // class of the token before the last
  char *t_string;
  int t_lineno;
  awk_var_t *intvar[NUM_INTVAR];
  awk_file_t iF;
  char *fstrings;
  unsigned fstrings_size;
  int next_arg;
  uint8_t input_opened;
  uint8_t exitcode;
  uint8_t in_run;
  unsigned rand_seed;
  awk_var_t *fnargs;
  int nfnargs;
  awk_split_t fsplitter;
  awk_split_t rsplitter;
  char g_buf[240];
  lbuf_t *lbuf;
  awk_pool_t pool;
  awk_recache_t recache;
  awk_re_t *re_list;
  const char *chain_src[3];
  uint32_t *pieces;  // offset and length of each piece of the last split
  unsigned pieces_cap;
  char *sbuf;        // pieces of split()
  unsigned sbuf_size;  // program name of each chain's last rule
  awk_text_reader_t *txt;
  awk_out_fn out_proc;
  void *out_ctx;
  verror_t *err;
  bb_str_req_t *req;
  // scratch texts (arena) for printing and formatting
  char *obuf;
  unsigned osize;
  char *stack_base;   // the run's first frame, to stop runaway recursion
  size_t stack_budget;
  awk_var_t *ret;     // result slot of the function that runs
};

// Thrown by awk_exit to end a run with its code (destructors run on the way).
struct awk_exit_unwind {
  int code;
};

// A growing output text with room on the stack for the common case; print,
// printf and sprintf each build into their own, so nesting is safe.
struct awk_obuf_t {
  awk_state_t *st;
  char *p;
  size_t len = 0;
  size_t cap;
  char inl[512];
  explicit awk_obuf_t(awk_state_t *s) : st(s), p(inl), cap(sizeof inl) {}
  ~awk_obuf_t();
  awk_obuf_t(const awk_obuf_t &) = delete;
  awk_obuf_t &operator=(const awk_obuf_t &) = delete;
  void grow(size_t n);
  void add(const char *s, size_t n) {
    if (len + n + 1 > cap) grow(n);
    memcpy(p + len, s, n);
    len += n;
    p[len] = 0;
  }
  void addc(char c) {
    if (len + 2 > cap) grow(1);
    p[len++] = c;
    p[len] = 0;
  }
};

// A temporary value released when it goes out of scope.
struct awk_tmp_t : awk_var_t {
  awk_state_t *st;
  explicit awk_tmp_t(awk_state_t *s) : awk_var_t{}, st(s) {}
  ~awk_tmp_t() {
    if (s != nullptr || (flags & VF_ARRAY)) release();
  }
  void release();
  awk_tmp_t(const awk_tmp_t &) = delete;
  awk_tmp_t &operator=(const awk_tmp_t &) = delete;
};

// ---- memory (awk_state.cpp) ----
awk_state_t *awk_state_new(bb_str_req_t *req);
void awk_state_free(awk_state_t *st);
void *awk_alloc(awk_state_t *st, size_t n);
void *awk_zalloc(awk_state_t *st, size_t n);
void awk_free(awk_state_t *st, void *p);
void *awk_realloc(awk_state_t *st, void *p, size_t n);
size_t awk_alloc_size(const void *p);
char *awk_strndup(awk_state_t *st, const char *s, size_t n);

// ---- hashes (awk_hash.cpp) ----
awk_hash_t *awk_hash_init(awk_state_t *st);
awk_hitem_t *awk_hash_search(awk_hash_t *h, const char *name, size_t len);
awk_hitem_t *awk_hash_find(awk_state_t *st, awk_hash_t *h, const char *name, size_t len);
void awk_hash_remove(awk_state_t *st, awk_hash_t *h, const char *name, size_t len);
void awk_hash_clear(awk_state_t *st, awk_hash_t *h);
void awk_hash_free(awk_state_t *st, awk_hash_t *h);

// ---- lexer and parser (awk_lex.cpp, awk_parse.cpp) ----
uint32_t awk_next_token(awk_state_t *st, uint32_t expected);
void awk_parse_program(awk_state_t *st, char *text);
[[noreturn]] void syntax_error(awk_state_t *st, const char *msg);
// Escapes of strings, -F and -v values, in place; returns the new length.
size_t awk_unescape(char *s);
awk_re_t *awk_re_compile(awk_state_t *st, const char *src, bool dynamic);

// ---- values (awk_value.cpp) ----
void awk_clrvar(awk_state_t *st, awk_var_t *v);
void awk_setvar_s(awk_state_t *st, awk_var_t *v, const char *s, size_t len);
void awk_setvar_u(awk_state_t *st, awk_var_t *v, const char *s, size_t len);
void awk_setvar_i(awk_state_t *st, awk_var_t *v, double d);
void awk_setvar_fixed(awk_state_t *st, awk_var_t *v, char *s, size_t len, uint32_t extra);
void awk_setvar_p(awk_state_t *st, awk_var_t *v, char *owned, size_t len);  // takes an arena text
void awk_copyvar(awk_state_t *st, awk_var_t *dst, const awk_var_t *src);
void awk_movevar(awk_state_t *st, awk_var_t *dst, awk_var_t *src);
const char *awk_getvar_s(awk_state_t *st, awk_var_t *v);
double awk_getvar_i(awk_state_t *st, awk_var_t *v);
bool awk_istrue(awk_state_t *st, awk_var_t *v);
bool awk_is_numeric(awk_state_t *st, awk_var_t *v);
void awk_handle_special(awk_state_t *st, awk_var_t *v);
double awk_strtod(const char *s, const char **end);
// Number to text into st->g_buf (or the empty text when it does not fit).
const char *awk_fmt_num(awk_state_t *st, const char *fmt, double x, size_t *len);
awk_hash_t *awk_hash_of(awk_state_t *st, awk_var_t *v);
void awk_split_make(awk_state_t *st, awk_split_t *sp, const char *s, size_t len);
// Splits s into NUL-separated pieces copied into *buf; the piece count.
int awk_split_text(awk_state_t *st, const char *s, size_t len, const awk_split_t *sp, char **buf, unsigned *bufsize);
void awk_split_f0(awk_state_t *st);
awk_var_t *awk_field(awk_state_t *st, int idx);
void awk_fields_resize(awk_state_t *st, int n);
void awk_rebuild_f0(awk_state_t *st);
// Whether [s, e) (after a '%', before the conversion letter) is flags, a
// width and a precision in that order, as the C library's printf takes them.
bool awk_spec_ok(const char *s, const char *e);
int awk_toint(double d);
int64_t awk_toll(double d);

// ---- evaluation (awk_eval.cpp) ----
awk_var_t *awk_evaluate(awk_state_t *st, awk_node_t *op, awk_var_t *res);
// Runs a statement chain; 0 normally, else the kind that ended it.
int awk_exec(awk_state_t *st, awk_node_t *chain);
regex_t *awk_as_regex(awk_state_t *st, awk_node_t *op, awk_var_t *tmp);
// Whether the expression matches somewhere in s.
bool awk_re_test(awk_state_t *st, awk_re_t *re, const char *s);
awk_var_t *awk_lvalue(awk_state_t *st, awk_node_t *op);
awk_var_t *awk_array_var(awk_state_t *st, awk_node_t *op);

// ---- built-ins and formatting (awk_builtin.cpp, awk_printf.cpp) ----
void awk_builtin(awk_state_t *st, awk_node_t *op, awk_var_t *res);
void awk_fbuiltin(awk_state_t *st, awk_node_t *op, awk_var_t *res);
// Formats the argument list into st's output scratch; the length.
void awk_printf(awk_state_t *st, awk_node_t *args, awk_obuf_t *out);
regex_t *awk_re_form(awk_state_t *st, awk_re_t *re);
// A dynamic expression from the run's cache (valid until the next lookup).
awk_re_t *awk_dyn_re(awk_state_t *st, const char *src, size_t len);
int awk_fflush_name(awk_state_t *st, const char *name);
void awk_check_stack(awk_state_t *st);
int awk_collect_args(awk_node_t *list, awk_node_t **args, int max);

// ---- input and output (awk_io.cpp, awk_str.cpp) ----
size_t txt_read(awk_text_reader_t *t, char *dst, size_t n);
int awk_getrec(awk_state_t *st, awk_file_t *f, awk_var_t *v);
int awk_next_input_file(awk_state_t *st);
void awk_output(awk_state_t *st, const char *text, size_t len, awk_file_t *f);
awk_file_t *awk_out_target(awk_state_t *st, int mode, const char *name);
awk_file_t *awk_in_file(awk_state_t *st, const char *name, bool is_cmd);
int awk_close_name(awk_state_t *st, const char *name);
void awk_close_all(awk_state_t *st);
void awk_flush_all(awk_state_t *st);
void awk_enter_std_files(awk_state_t *st);
int awk_system(awk_state_t *st, const char *cmd);
void awk_set_errno(awk_state_t *st, int e);
[[noreturn]] void awk_exit(awk_state_t *st);
void awk_init_vars(awk_state_t *st);
void awk_record_loop(awk_state_t *st, bool single_input);
void awk_assign_arg(awk_state_t *st, const char *nv, bool unescape);
bool awk_is_assignment(const char *s);
