// The command-item manager: registration, help and the call by name.
#include "libpal/value/fvar.h"

#include "libpal/basic/pl_assert.h"
#include "libpal/basic/verror.h"
#include "libpal/value/dvar_reg.h"

// Publishes functions under names and runs them on request. fvar_mgr_add refuses a record without
// a function, and fvar_mgr_call relies on that when it calls proc unchecked, so a record's proc
// must not be cleared after registration.
struct fvar_mgr_t : qx_var::reg_t<fvar_t> {};

using qx_var::text_or_empty;

fvar_mgr_t *fvar_mgr_init() { return fvar_mgr_t::create<fvar_mgr_t>(); }

void fvar_mgr_exit(fvar_mgr_t *mgr) { fvar_mgr_t::destroy(mgr); }

int fvar_mgr_add(fvar_mgr_t *mgr, fvar_t *var) {
  PL_ASSERT_RET(mgr != NULL, -1);
  PL_ASSERT_RET(var != NULL, -1);
  return mgr->add(var, var->proc != nullptr, "var=%s init error\n");
}

bool fvar_mgr_exist(const fvar_mgr_t *mgr, const char *name) { return fvar_mgr_find(mgr, name) != nullptr; }

fvar_t *fvar_mgr_find(const fvar_mgr_t *mgr, const char *name) { return mgr ? mgr->find(name) : nullptr; }

str_array_t *fvar_mgr_names(const fvar_mgr_t *mgr) { return mgr ? mgr->names() : nullptr; }

char *fvar_mgr_help(const fvar_mgr_t *mgr, const char *prefix) {
  PL_ASSERT_RET(mgr != NULL, nullptr);
  // Names are printed directly because registration refuses a null one; prefix and description may
  // be null and then print as empty.
  return mgr->lines([prefix](str_buf_t *b, const fvar_t *v) {
    return str_buf_printf(b, "%s %s -- %s\n", text_or_empty(prefix), v->name, text_or_empty(v->desc));
  });
}

int fvar_mgr_call(fvar_mgr_t *mgr, const char *name, libsh_ctx *session, int argc, char **argv) {
  const fvar_t *v = mgr ? mgr->find(name) : nullptr;
  // A null manager gives the same code as an unknown name.
  if (v == nullptr) return VERR_NOT_IMPLEMENTED;
  return v->proc(session, argc, argv);
}
