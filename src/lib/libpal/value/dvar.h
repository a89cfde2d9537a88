// Settable variables (dvar_t): named settings that components publish and the
// shell's `set` shows and changes, kept in a manager in registration order.
#pragma once
#include <cstddef>

#include "libpal/string/str_vector.h"
#include "libpal/value/value2.h"

enum : int {
  DVAR_KIND_ENUM = 1,     // the value is one of the range's members; any other kind is a free text
  DVAR_ERR_SIZE = 4096,   // the error buffer of a set
  DVAR_VALUE_SIZE = 8192, // the buffer a value is read into
};

// Owned by the registering component, which keeps it alive while it is
// registered; a record is registered with one manager once.
struct dvar_t {
  const char *name;   // unique within the manager, e.g. "log.level"
  int kind;           // DVAR_KIND_ENUM or a free text
  const char *range;  // "|"-separated members, for help and completion
  const char *desc;   // one-line description
  // Sets the value from text; 0 or negative, with a message in err
  // (DVAR_ERR_SIZE bytes) when it fails. Or null.
  int (*set)(const char *value, char *err);
  // Writes the current value into buf; 0 or negative. Or null.
  int (*get)(char *buf, size_t size);
  // Used when set or get is missing: VALUE_TYPE_INT or VALUE_TYPE_INT_PTR.
  value2_t value;
};

struct dvar_mgr_t;

dvar_mgr_t *dvar_mgr_init();
void dvar_mgr_exit(dvar_mgr_t *mgr);  // frees the manager, not the records
// 0, or -1 for a name already present ("error: var=%s already exists\n") or a
// record with neither a set callback nor an integer value ("var=%s set error\n").
int dvar_mgr_add(dvar_mgr_t *mgr, dvar_t *var);
bool dvar_mgr_exist(const dvar_mgr_t *mgr, const char *name);
dvar_t *dvar_mgr_find(const dvar_mgr_t *mgr, const char *name);
// An unknown name: "The set variable '%s' does not exist" into err and -12.
// Else the set callback's result, or value2_set_str on the value, or -1.
int dvar_mgr_set(dvar_mgr_t *mgr, const char *name, const char *value, char *err);
// The value as text into buf: the get callback, else the integer value; else
// "error: not support" (logged with the name) and -1.
int dvar_mgr_get(const dvar_t *var, char *buf, size_t size);
// New texts (os_free), null when memory runs out:
// one "set %s [%s] -- %s\n" line per variable (name, range, description);
char *dvar_mgr_help(const dvar_mgr_t *mgr);
// one "%s=%s\n" line per variable, a value holding a blank, tab or ';' in
// single quotes;
char *dvar_mgr_dump(const dvar_mgr_t *mgr);
// a JSON array of {"desc","name","value","type"[,"range"]} objects, texts
// escaped, the range's '|' written as '/'; "[]" when empty.
char *dvar_mgr_json(const dvar_mgr_t *mgr);
// New arrays (str_array_free): the names; the members of a variable's range
// split at '|' (null for an unknown name).
str_array_t *dvar_mgr_names(const dvar_mgr_t *mgr);
str_array_t *dvar_mgr_range(const dvar_mgr_t *mgr, const char *name);
