// The settable-variable manager: registration, set and get through the
// callbacks or the integer value, and the help, dump and JSON texts.
#include "libpal/value/dvar.h"

#include "libpal/basic/pl_assert.h"
#include "libpal/basic/verror.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_escape.h"
#include "libpal/string/str_line_quote.h"
#include "libpal/value/dvar_reg.h"

// Keeps pointers to the components' records in the shared registry and reads or changes them by
// name. A record's own callbacks come first and its integer value is the fallback, a rule that
// dvar_mgr_set and dvar_mgr_get both follow. The dump and JSON texts read their values through
// dvar_mgr_get, so they show what a single read would give. Records must stay alive as long as the
// manager can reach them.
struct dvar_mgr_t : qx_var::reg_t<dvar_t> {};

using qx_var::text_or_empty;

namespace {

// An integer pointer counts only when it has a target, so the value2 calls made after this check
// have somewhere to read or write.
bool has_int_value(const dvar_t *v) {
  return v->value.type == VALUE_TYPE_INT || (v->value.type == VALUE_TYPE_INT_PTR && v->value.v.pi != nullptr);
}

// Escaped copies of a record's texts for one JSON object; freed on scope exit.
struct json_text {
  char *s;
  explicit json_text(const char *t) : s(str_escape_json_alloc(t)) {}
  ~json_text() { os_free(s); }
  json_text(const json_text &) = delete;
  json_text &operator=(const json_text &) = delete;
};

}  // namespace

dvar_mgr_t *dvar_mgr_init() { return dvar_mgr_t::create<dvar_mgr_t>(); }

void dvar_mgr_exit(dvar_mgr_t *mgr) { dvar_mgr_t::destroy(mgr); }

int dvar_mgr_add(dvar_mgr_t *mgr, dvar_t *var) {
  PL_ASSERT_RET(mgr != NULL, -1);
  PL_ASSERT_RET(var != NULL, -1);
  // A getter is not required: a record with only a set callback is accepted, and reading it later
  // gives the error text of dvar_mgr_get.
  return mgr->add(var, var->set != nullptr || has_int_value(var), "var=%s set error\n");
}

bool dvar_mgr_exist(const dvar_mgr_t *mgr, const char *name) { return dvar_mgr_find(mgr, name) != nullptr; }

dvar_t *dvar_mgr_find(const dvar_mgr_t *mgr, const char *name) { return mgr ? mgr->find(name) : nullptr; }

int dvar_mgr_set(dvar_mgr_t *mgr, const char *name, const char *value, char *err) {
  PL_ASSERT_RET(err != NULL, -1);
  // Cleared first, so a failure that writes no message leaves an empty text and not the caller's
  // old bytes.
  err[0] = 0;
  dvar_t *v = dvar_mgr_find(mgr, name);
  if (v == nullptr) {
    str_sprintf_s2(err, DVAR_ERR_SIZE, "The set variable '%s' does not exist", text_or_empty(name));
    return VERR_NOT_IMPLEMENTED;
  }
  if (v->set != nullptr) return v->set(value ? value : "", err);
  if (has_int_value(v)) return value2_set_str(&v->value, value);
  return -1;
}

int dvar_mgr_get(const dvar_t *var, char *buf, size_t size) {
  PL_ASSERT_RET(var != NULL, -1);
  PL_ASSERT_RET(buf != NULL && size > 0, -1);
  // dump and JSON ignore the result of this function and print buf, so it must hold a terminated
  // text even when a callback fails without writing.
  buf[0] = 0;
  if (var->get != nullptr) return var->get(buf, size);
  if (has_int_value(var)) return value2_get_str(&var->value, buf, size);
  str_safecopy2(buf, size, "error: not support");
  PL_LOG(LOG_LV_ERR, "pal", "error: var.name %s get=NULL error\n", text_or_empty(var->name));
  return -1;
}

char *dvar_mgr_help(const dvar_mgr_t *mgr) {
  PL_ASSERT_RET(mgr != NULL, nullptr);
  return mgr->lines([](str_buf_t *b, const dvar_t *v) {
    return str_buf_printf(b, "set %s [%s] -- %s\n", v->name, text_or_empty(v->range), text_or_empty(v->desc));
  });
}

char *dvar_mgr_dump(const dvar_mgr_t *mgr) {
  PL_ASSERT_RET(mgr != NULL, nullptr);
  return mgr->lines([](str_buf_t *b, const dvar_t *v) {
    char *value = static_cast<char *>(os_malloc(DVAR_VALUE_SIZE));
    // Two bytes more than the value buffer, for the surrounding quotes.
    char *quoted = static_cast<char *>(os_malloc(DVAR_VALUE_SIZE + 2));
    // Stays -1 when an allocation fails, which makes lines() drop the whole text and return null.
    int r = -1;
    if (value != nullptr && quoted != nullptr) {
      dvar_mgr_get(v, value, DVAR_VALUE_SIZE);
      str_squote(value, quoted, DVAR_VALUE_SIZE + 2);
      r = str_buf_printf(b, "%s=%s\n", v->name, quoted);
    }
    os_free(value);
    os_free(quoted);
    return r;
  });
}

char *dvar_mgr_json(const dvar_mgr_t *mgr) {
  PL_ASSERT_RET(mgr != NULL, nullptr);
  str_buf_t *b = str_buf_new();
  char *value = static_cast<char *>(os_malloc(DVAR_VALUE_SIZE));
  // ok carries the first failure through all later steps, so a partial array is never returned.
  bool ok = b != nullptr && value != nullptr && str_buf_append(b, "[") == 0;
  for (uint32_t i = 0; ok && i < mgr->count(); i++) {
    const dvar_t *v = mgr->at(i);
    dvar_mgr_get(v, value, DVAR_VALUE_SIZE);
    bool is_enum = v->kind == DVAR_KIND_ENUM;
    // Built anew for each record, so the copies are freed before the next one, also on the break
    // below.
    json_text desc(v->desc), name(v->name), val(value);
    ok = desc.s && name.s && val.s &&
         str_buf_printf(b, "{\"desc\":\"%s\",\"name\":\"%s\",\"value\":\"%s\",\"type\":\"%s\"", desc.s, name.s, val.s,
                        is_enum ? "enum" : "string") >= 0;
    if (ok && is_enum) {
      json_text range(v->range);
      if (range.s == nullptr) {
        ok = false;
        break;
      }
      // Replacing one character by another keeps the length, so the escaped copy is edited in
      // place: "a|b" becomes "a/b".
      for (char *p = range.s; *p; p++)
        if (*p == '|') *p = '/';
      ok = str_buf_printf(b, ",\"range\":\"%s\"", range.s) >= 0;
    }
    ok = ok && str_buf_append(b, "},") == 0;
  }
  // The comma after the last object becomes a blank.
  if (ok && mgr->count() > 0) str_buf_get(b)[b->length - 1] = ' ';
  ok = ok && str_buf_append(b, "]") == 0;
  os_free(value);
  if (!ok) {
    str_buf_free(b);
    return nullptr;
  }
  // The text passes to the caller, who frees it.
  return str_buf_detach_str(b);
}

str_array_t *dvar_mgr_names(const dvar_mgr_t *mgr) { return mgr ? mgr->names() : nullptr; }

str_array_t *dvar_mgr_range(const dvar_mgr_t *mgr, const char *name) {
  const dvar_t *v = dvar_mgr_find(mgr, name);
  if (v == nullptr) return nullptr;
  return str_array_split(text_or_empty(v->range), "|");
}
