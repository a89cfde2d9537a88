// Command items (fvar_t): named functions that components publish and the
// shell's `call` runs with the session and the remaining arguments.
#pragma once

#include "libpal/string/str_vector.h"

struct libsh_ctx;  // the shell session the item writes to

struct fvar_t {
  const char *name;
  const char *desc;
  int (*proc)(libsh_ctx *session, int argc, char **argv);
};

struct fvar_mgr_t;

fvar_mgr_t *fvar_mgr_init();
void fvar_mgr_exit(fvar_mgr_t *mgr);  // frees the manager, not the records
// 0, or -1 for a duplicate ("error: var=%s already exists\n") or a record
// without a function ("var=%s init error\n").
int fvar_mgr_add(fvar_mgr_t *mgr, fvar_t *var);
bool fvar_mgr_exist(const fvar_mgr_t *mgr, const char *name);
fvar_t *fvar_mgr_find(const fvar_mgr_t *mgr, const char *name);
str_array_t *fvar_mgr_names(const fvar_mgr_t *mgr);
// One "%s %s -- %s\n" line per item: prefix, name, description. New text.
char *fvar_mgr_help(const fvar_mgr_t *mgr, const char *prefix);
// The item's result, or -12 for an unknown name.
int fvar_mgr_call(fvar_mgr_t *mgr, const char *name, libsh_ctx *session, int argc, char **argv);
