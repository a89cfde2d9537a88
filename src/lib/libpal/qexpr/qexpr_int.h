// Private pieces of the rule language: the operator over a field value, the
// dump line of one statement, and the reading of a rules file.
#pragma once
#include <string>

#include "libpal/qexpr/qexpr.h"

// The condition of opcode (an ignore-case form already chosen) between a
// field value and a rule value.
bool qexpr_apply(const qexpr_value_t &field, const char *value, int opcode);
// One line of the dump form; quote is the quote put around a directive value
// that holds a blank.
std::string qexpr_line(int enabled, int kind, const char *name, int opcode, const char *value, char quote);
// The whole file as text; false with the system's error text in *why.
bool qexpr_read_file(const char *path, std::string *text, std::string *why);
