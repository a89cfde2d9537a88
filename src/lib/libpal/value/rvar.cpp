// The show-item manager: registration, help and the text of an item.
#include "libpal/value/rvar.h"

#include "libpal/basic/pl_assert.h"
#include "libpal/value/dvar_reg.h"

// Publishes named text producers through thin wrappers over the shared registry template: a caller
// creates the manager, adds records, then finds them by name, lists them or runs one for its text.
// Adding and building the help need a manager, while the lookups treat a null one as holding
// nothing.
struct rvar_mgr_t : qx_var::reg_t<rvar_t> {};

using qx_var::text_or_empty;

rvar_mgr_t *rvar_mgr_init() { return rvar_mgr_t::create<rvar_mgr_t>(); }

void rvar_mgr_exit(rvar_mgr_t *mgr) { rvar_mgr_t::destroy(mgr); }

int rvar_mgr_add(rvar_mgr_t *mgr, rvar_t *var) {
  PL_ASSERT_RET(mgr != NULL, -1);
  PL_ASSERT_RET(var != NULL, -1);
  // A record without a function is flagged as bad here, which is why rvar_mgr_show can call proc
  // with no null test of its own.
  return mgr->add(var, var->proc != nullptr, "var=%s init error\n");
}

bool rvar_mgr_exist(const rvar_mgr_t *mgr, const char *name) { return rvar_mgr_find(mgr, name) != nullptr; }

rvar_t *rvar_mgr_find(const rvar_mgr_t *mgr, const char *name) { return mgr ? mgr->find(name) : nullptr; }

str_array_t *rvar_mgr_names(const rvar_mgr_t *mgr) { return mgr ? mgr->names() : nullptr; }

char *rvar_mgr_help(const rvar_mgr_t *mgr) {
  PL_ASSERT_RET(mgr != NULL, nullptr);
  return mgr->lines([](str_buf_t *b, const rvar_t *v) {
    return str_buf_printf(b, "show %s -- %s\n", v->name, text_or_empty(v->desc));
  });
}

char *rvar_mgr_show(rvar_mgr_t *mgr, const char *name) {
  const rvar_t *v = mgr ? mgr->find(name) : nullptr;
  return v ? v->proc() : nullptr;
}
