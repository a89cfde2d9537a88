// Private pieces of the rule language: the operator over a field value, the
// dump line of one statement, the statement check and rules files read whole.
#pragma once
#include <cstdint>
#include <string>

#include "libpal/qexpr/qexpr.h"

// The condition of opcode (an ignore-case form already chosen) between a
// field value and a rule value; value_num is the value's numeric form.
bool qexpr_apply(const qexpr_value_t &field, const char *value, uint64_t value_num, int opcode);
// The same, the numeric form parsed from value.
bool qexpr_apply(const qexpr_value_t &field, const char *value, int opcode);
// The text a field value has for a text operator: the text, or the decimal
// form of a number written into buf.
const char *qexpr_field_text(const qexpr_value_t &field, char *buf, size_t size);
// One line of the dump form; quote is the quote put around a directive value
// that holds a blank.
std::string qexpr_line(int enabled, int kind, const char *name, int opcode, const char *value, char quote);
// The whole file as text; false with the system's error text in *why.
bool qexpr_read_file(const char *path, std::string *text, std::string *why);

// One statement as the parser read it: op is the operator's text (empty for
// a directive), quote the character that opened the value (0 for none).
struct qexpr_stmt_t {
  int line;
  int enabled;
  int kind;
  std::string name, op, value;
  char quote;
};
// Completes a statement: looks the operator up, resolves the value's
// backslash escapes and hands it to fn (when given). 0, or -1 with err set.
int expr_check(const qexpr_stmt_t &st, qparser_fn fn, void *ctx, char *err);
