// Show items (rvar_t): named texts that components publish and the shell's
// `show` prints.
#pragma once

#include "libpal/string/str_vector.h"

struct rvar_t {
  const char *name;
  const char *desc;
  char *(*proc)();  // a new text (os_malloc; the caller frees it) or null
};

struct rvar_mgr_t;

rvar_mgr_t *rvar_mgr_init();
void rvar_mgr_exit(rvar_mgr_t *mgr);  // frees the manager, not the records
// 0, or -1 for a duplicate ("error: var=%s already exists\n") or a record
// without a function ("var=%s init error\n").
int rvar_mgr_add(rvar_mgr_t *mgr, rvar_t *var);
bool rvar_mgr_exist(const rvar_mgr_t *mgr, const char *name);
rvar_t *rvar_mgr_find(const rvar_mgr_t *mgr, const char *name);
str_array_t *rvar_mgr_names(const rvar_mgr_t *mgr);
// One "show %s -- %s\n" line per item. New text.
char *rvar_mgr_help(const rvar_mgr_t *mgr);
// The item's new text, or null for an unknown name or an item that gave none.
char *rvar_mgr_show(rvar_mgr_t *mgr, const char *name);
