// The rule-expression language: rules "[~][!|@]name op value" that decide
// whether a record passes a filter, rule sets with a main and an include
// list, the parser of their text form, and the operators.
#pragma once
#include <cstddef>
#include <cstdint>

// Operator codes; each named code but findhex has an ignore-case form at
// code + 2, chosen at evaluation.
enum : int {
  QOP_FINDHEX = 0, QOP_NFINDHEX = 1, QOP_EQ = 2, QOP_NE = 3, QOP_LT = 6, QOP_GT = 7, QOP_LE = 10, QOP_GE = 11,
  QOP_FIND = 14, QOP_NFIND = 15, QOP_GFIND = 18, QOP_NGFIND = 19, QOP_STARTS = 22, QOP_NSTARTS = 23,
  QOP_ENDS = 26, QOP_NENDS = 27, QOP_GLOB = 30, QOP_NGLOB = 31, QOP_MATCH = 34, QOP_NMATCH = 35,
};

// Statement kinds.
enum : int { QEXPR_RULE = 0, QEXPR_NEGATED = 1, QEXPR_DIRECTIVE = 2 };

// The size of every error text.
constexpr size_t QEXPR_ERR_SIZE = 4096;

// A field value handed to a rule: type 2, 6, 10 or 14 (unsigned 8, 16, 32,
// 64 bits) with num, or 28 with str.
struct qexpr_value_t {
  int type;
  uint64_t num;
  const char *str;
};

// The optional owner of a rule set: known field names, variables and the
// trace and case switches. Any slot may be null. A set without an owner
// ignores case and does not trace.
struct qexpr_owner_t {
  bool (*has_field)(void *ctx, const char *name);
  // A new allocation (os_free) with the variable's value, or null.
  char *(*get_var)(void *ctx, const char *name);
  bool trace;
  bool icase;
  void *ctx;
};

struct qexpr_t;

// Fetches field name into out; negative when the field cannot be read.
typedef int (*qexpr_field_fn)(const char *name, qexpr_value_t *out, void *ctx, int rule_index);
typedef void (*qexpr_walk_fn)(int enabled, int is_directive, const char *name, int opcode, const char *value, int kind,
                              void *ctx, const void *rule);
// A parsed statement: 0 to go on, -2 for an unknown field, another negative
// value for a failure.
typedef int (*qparser_fn)(void *ctx, int enabled, const char *name, int opcode, const char *value, bool expand,
                          int kind);

// Loads, added rules and commits build staging lists that are swapped in as
// a whole: one loader at a time, while any number of threads filter.
qexpr_t *qexpr_init(const qexpr_owner_t *owner);
void qexpr_exit(qexpr_t *q);
int qexpr_load_rules_str(qexpr_t *q, const char *text, char *err);
// -1 with "file open failed" when the file cannot be read.
int qexpr_load_rules_file(qexpr_t *q, const char *path, char *err);
int qexpr_add_rules(qexpr_t *q, int enabled, const char *name, const char *op, const char *value, int kind);
int qexpr_commit(qexpr_t *q, char *err);
int qexpr_copy(qexpr_t *q, const qexpr_t *from);
void qexpr_set_mode(qexpr_t *q, int mode);  // 0 "or", 1 "and"
int qexpr_main_count(qexpr_t *q);
int qexpr_has_rules(qexpr_t *q);
void qexpr_foreach_main(qexpr_t *q, qexpr_walk_fn fn, void *ctx);
// New texts (os_free): the main rules, or every rule, in their dump form.
char *qexpr_dump_main_rules(qexpr_t *q);
char *qexpr_dump_rules_str(qexpr_t *q);
uint64_t qexpr_hash(qexpr_t *q);
// 1 to drop the record, 0 to keep it.
int qexpr_filter_drop(qexpr_t *q, qexpr_field_fn fn, void *ctx);

int expr_operate_str(const char *text, const char *value, int opcode, bool icase, bool trace);
int expr_opcode_by_name(const char *name);
const char *expr_opcode_name(int code);

int qparser_parse(const char *text, qparser_fn fn, void *ctx, char *err);
int qparser_check_str(const char *text, char *err);
int qparser_check_file(const char *path, char *err);
char *qparser_format_str(const char *text, char *err);
char *qparser_format_file(const char *path, char *err);
