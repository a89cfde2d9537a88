// Rule sets: loading from text and files with the rule_mode and include
// directives, the active lists behind a mutex, dumps, hash and evaluation.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "liblog/log2.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/hash/crc.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_env.h"
#include "libpal/os/posix/os_mutex.h"
#include "libpal/qexpr/qexpr_int.h"
#include "libpal/regex/regex_ex.h"
#include "libpal/string/str_expand.h"
#include "libpal/string/str_num.h"
#include "libpal/string/str_time.h"

namespace {

// The compiled forms of a "match" value, exact and ignoring case, made at
// the first evaluation (under the set's mutex). A copy compiles anew.
struct regex_cache_t {
  struct free_re {
    void operator()(regmatch_re_t *r) const { regmatch_free(r); }
  };
  std::unique_ptr<regmatch_re_t, free_re> re[2];
  // Remembers a value that did not compile, so rule_cond does not try to compile it again at each
  // evaluation.
  bool failed[2] = {false, false};
  regex_cache_t() = default;
  // A compiled form has one owner, so a copied rule starts with an empty cache. This also keeps
  // qrule_t copyable for qexpr_copy and include_file.
  regex_cache_t(const regex_cache_t &) {}
  regex_cache_t(regex_cache_t &&) = default;
  regex_cache_t &operator=(const regex_cache_t &) {
    *this = regex_cache_t();
    return *this;
  }
  regex_cache_t &operator=(regex_cache_t &&) = default;
};

// One parsed line, either a condition or a directive; kind tells which. Directives stay in the
// lists after they were applied, so dumps show them and every walk over conditions has to skip
// them.
struct qrule_t {
  uint8_t enabled;
  int kind;
  int opcode;
  uint64_t num;  // the value's numeric form, for number fields
  std::string name, value;
  // Mutable because evaluation walks const rules yet fills the cache; the set's mutex guards these
  // writes.
  mutable regex_cache_t re;
};

using rule_list = std::vector<qrule_t>;

// A null err is ignored; otherwise it must have room for QEXPR_ERR_SIZE bytes, and longer messages
// are cut.
void set_err(char *err, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void set_err(char *err, const char *fmt, ...) {
  if (err == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(err, QEXPR_ERR_SIZE, fmt, ap);
  va_end(ap);
}

}  // namespace

// Readers use only the active lists under the mutex. Loading fills the stage lists without it, and
// qexpr_commit swaps them in as a whole, so an evaluation never meets a half-loaded set.
struct qexpr_t {
  const qexpr_owner_t *owner;
  // 0 is "or", 1 is "and".
  int mode;
  mutex_t mutex;
  rule_list main, incl;               // active, under the mutex
  rule_list stage_main, stage_incl;   // being loaded (one loader at a time)
  int level;                          // 0 main text, 1 an included file
};

namespace {

// ${name} in a rule value: the owner's variable, a relative day word, or the environment.
char *var_get(const char *name, void *ctx) {
  const qexpr_t *q = static_cast<const qexpr_t *>(ctx);
  if (q->owner && q->owner->get_var) {
    char *v = q->owner->get_var(q->owner->ctx, name);
    if (v) return v;
  }
  char day[32];
  if (os_get_date_rel(name, day, sizeof day)) return os_strdup(day);
  const char *e = os_getenv(name);
  return e ? os_strdup(e) : nullptr;
}

void push_rule(qexpr_t *q, int enabled, const char *name, int opcode, const char *value, int kind) {
  // The level, not the caller, picks the list: include_file raises it while an included file is
  // being parsed.
  rule_list &l = q->level ? q->stage_incl : q->stage_main;
  l.push_back({(uint8_t)(enabled ? 1 : 0), kind, kind == QEXPR_DIRECTIVE ? 0 : opcode, str_parse_number_u64(value),
               name, value, {}});
}

// The parser's callback of a rule set.
int add_cb(void *ctx, int enabled, const char *name, int opcode, const char *value, bool expand, int kind) {
  qexpr_t *q = static_cast<qexpr_t *>(ctx);
  std::string v = value;
  // Only texts that hold a "${" reference are expanded, so a '$' in a pattern stays as written.
  if (expand && strstr(value, "${") != nullptr) {
    char *e = str_expand_vars_imp(value, var_get, q);
    if (e == nullptr) return -1;
    v = e;
    os_free(e);
  }
  // Directives are exempt because their names are commands, not fields. An unknown field gives -2,
  // apart from the -1 of a failed expansion or allocation.
  if (q->owner && q->owner->has_field && kind != QEXPR_DIRECTIVE && !q->owner->has_field(q->owner->ctx, name))
    return -2;
  try {
    push_rule(q, enabled, name, opcode, v.c_str(), kind);
  } catch (const std::bad_alloc &) {
    return -1;
  }
  return 0;
}

int apply_directives(qexpr_t *q, rule_list &list, size_t from, int level, int *mode, char *err);

int include_file(qexpr_t *q, const qrule_t &r, int *mode, char *err) {
  char *path = str_expand_vars(r.value.c_str());
  if (path == nullptr) {
    set_err(err, "expr malloc failed");
    return -1;
  }
  std::string text, why;
  bool ok = qexpr_read_file(path, &text, &why);
  if (!ok) set_err(err, "include [%s][%s] error: %s", r.value.c_str(), path, why.c_str());
  os_free(path);
  if (!ok) return -1;
  // Marks where this file's rules begin. If an earlier include staged three rules, from is 3 and
  // only the directives after those are applied.
  size_t from = q->stage_incl.size();
  q->level = 1;
  int rc = qparser_parse(text.c_str(), add_cb, q, err);
  q->level = 0;
  if (rc < 0) return -1;
  return apply_directives(q, q->stage_incl, from, 1, mode, err);
}

// Applies the enabled directives of list[from..]; level 1 is an included file.
int apply_directives(qexpr_t *q, rule_list &list, size_t from, int level, int *mode, char *err) {
  // Directives run in list order and write to the caller's mode, not to the set, so the last
  // rule_mode wins: "and" in the main text followed by an include that says "or" ends as 0.
  for (size_t i = from; i < list.size(); i++) {
    const qrule_t &r = list[i];
    if (r.kind != QEXPR_DIRECTIVE || !r.enabled) continue;
    if (r.name == "rule_mode") {
      if (r.value == "or") {
        *mode = 0;
      } else if (r.value == "and") {
        *mode = 1;
      } else {
        set_err(err, "rule_mode = %s error, [or and]", r.value.c_str());
        return -1;
      }
    } else if (r.name == "include") {
      // Nesting stops at one level, so a file that includes itself ends here.
      if (level > 0) {
        set_err(err, "Only one level of include is supported");
        return -1;
      }
      if (include_file(q, qrule_t(r), mode, err) < 0) return -1;
    } else {
      set_err(err, "unsupprot cmd [%s] error", r.name.c_str());
      return -1;
    }
  }
  return 0;
}

void clear_stage(qexpr_t *q) {
  // Swapping with an empty temporary also gives back the memory, which clear() would keep.
  rule_list().swap(q->stage_main);
  rule_list().swap(q->stage_incl);
  q->level = 0;
}

// The condition of one rule; "match" values are compiled once. A value that
// does not compile goes the one-off way each time, which logs it.
bool rule_cond(const qrule_t &r, const qexpr_value_t &v, int code) {
  if (code >= QOP_MATCH && code <= QOP_NMATCH + 2) {
    // Adding 2 to a match code selects the form that ignores case and leaves the lowest bit alone.
    // That bit marks the negated operator, so the result is inverted below for odd codes.
    int ic = code >= QOP_MATCH + 2 ? 1 : 0;
    regex_cache_t &c = r.re;
    if (!c.re[ic] && !c.failed[ic]) {
      c.re[ic].reset(regmatch_compile(r.value.c_str(), ic));
      c.failed[ic] = !c.re[ic];
    }
    if (c.re[ic]) {
      char buf[24];
      bool m = regmatch_exec(c.re[ic].get(), qexpr_field_text(v, buf, sizeof buf));
      return (code & 1) ? !m : m;
    }
  }
  return qexpr_apply(v, r.value.c_str(), r.num, code);
}

std::string dump(qexpr_t *q, bool with_include) {
  // The lock is held for the whole text, so the mode and both lists come from the same load.
  mutex_guard_t g(&q->mutex);
  std::string s = std::string("# rule_mode=") + (q->mode ? "and" : "or") + "\n";
  s += "#main----------------------\n";
  for (const auto &r : q->main) s += qexpr_line(r.enabled, r.kind, r.name.c_str(), r.opcode, r.value.c_str(), '\'');
  if (with_include) {
    s += "#include-------------------\n";
    for (const auto &r : q->incl) s += qexpr_line(r.enabled, r.kind, r.name.c_str(), r.opcode, r.value.c_str(), '\'');
  }
  s += "#end-----------------------\n";
  return s;
}

}  // namespace

qexpr_t *qexpr_init(const qexpr_owner_t *owner) {
  qexpr_t *q = new (std::nothrow) qexpr_t();
  if (q == nullptr) return nullptr;
  // Only the pointer is kept, so the owner must outlive the set. The value initialisation above
  // leaves the mode at 0, "or".
  q->owner = owner;
  mutex_init(&q->mutex);
  return q;
}

void qexpr_exit(qexpr_t *q) {
  if (q == nullptr) return;
  // No other thread may still be using the set, since the mutex goes away with it.
  mutex_exit(&q->mutex);
  delete q;
}

int qexpr_commit(qexpr_t *q, char *err) {
  if (q == nullptr) return -1;
  if (err) err[0] = 0;
  // Starts from the current mode, so a text without a rule_mode directive keeps the one in force.
  int mode = q->mode;
  // Include files are read and parsed before the lock is taken, so evaluations do not wait for the
  // disk. On failure the staged rules are dropped and the active ones stay.
  if (apply_directives(q, q->stage_main, 0, 0, &mode, err) < 0) {
    clear_stage(q);
    return -1;
  }
  {
    mutex_guard_t g(&q->mutex);
    q->main.swap(q->stage_main);
    q->incl.swap(q->stage_incl);
    q->mode = mode;
  }
  clear_stage(q);  // frees the old lists outside the lock
  return 0;
}

int qexpr_load_rules_str(qexpr_t *q, const char *text, char *err) {
  if (q == nullptr) return -1;
  // Also discards rules that qexpr_add_rules staged but nobody committed.
  clear_stage(q);
  int rc;
  try {
    rc = qparser_parse(text, add_cb, q, err);
  } catch (const std::bad_alloc &) {
    set_err(err, "expr malloc failed");
    rc = -1;
  }
  if (rc < 0) {
    clear_stage(q);
    return -1;
  }
  return qexpr_commit(q, err);
}

int qexpr_load_rules_file(qexpr_t *q, const char *path, char *err) {
  if (q == nullptr) return -1;
  std::string text, why;
  // An unreadable file is an error: success would leave the old filter on unnoticed.
  if (!qexpr_read_file(path, &text, &why)) {
    set_err(err, "file open failed");
    return -1;
  }
  if (qparser_check_str(text.c_str(), err) < 0) return -1;
  return qexpr_load_rules_str(q, text.c_str(), err);
}

// Only stages a rule; it has no effect until qexpr_commit. Unlike rules from a text, the value is
// not expanded here and the name is not checked against the owner's fields.
int qexpr_add_rules(qexpr_t *q, int enabled, const char *name, const char *op, const char *value, int kind) {
  if (q == nullptr || name == nullptr) return -1;
  int opcode = 0;
  if (kind != QEXPR_DIRECTIVE) {
    opcode = expr_opcode_by_name(op);
    if (opcode < 0) {
      PL_LOG(LOG_LV_ERR, "pal", "opcode=[%s] Unsupported", op ? op : "");
      return -1;
    }
  }
  try {
    push_rule(q, enabled, name, opcode, value ? value : "", kind);
  } catch (const std::bad_alloc &) {
    return -1;
  }
  return 0;
}

int qexpr_copy(qexpr_t *q, const qexpr_t *from) {
  if (q == nullptr || from == nullptr) return -1;
  if (q == from) return 0;
  rule_list m, i;
  int mode;
  try {
    // The two locks are never held together, so two sets copied into each other at the same time
    // cannot deadlock. The copy is complete before q is touched, so running out of memory leaves q
    // unchanged.
    mutex_guard_t g(const_cast<mutex_t *>(&from->mutex));
    m = from->main;
    i = from->incl;
    mode = from->mode;
  } catch (const std::bad_alloc &) {
    return -1;
  }
  mutex_guard_t g(&q->mutex);
  // The old lists end up in m and i, which are destroyed after the guard and so outside the lock.
  // The owner and any staged rules of q stay its own.
  q->main.swap(m);
  q->incl.swap(i);
  q->mode = mode;
  return 0;
}

void qexpr_set_mode(qexpr_t *q, int mode) {
  if (q == nullptr) return;
  mutex_guard_t g(&q->mutex);
  q->mode = mode ? 1 : 0;
}

int qexpr_main_count(qexpr_t *q) {
  if (q == nullptr) return 0;
  mutex_guard_t g(&q->mutex);
  return (int)(q->main.size() & 0xff);
}

// A set of only directives or disabled rules counts as having none. In "or" mode qexpr_filter_drop
// returns 1 for such a set, so a caller can use this to tell "no filter" from "nothing matched".
int qexpr_has_rules(qexpr_t *q) {
  if (q == nullptr) return 0;
  mutex_guard_t g(&q->mutex);
  for (const rule_list *l : {&q->main, &q->incl})
    for (const auto &r : *l)
      if (r.enabled && r.kind != QEXPR_DIRECTIVE) return 1;
  return 0;
}

void qexpr_foreach_main(qexpr_t *q, qexpr_walk_fn fn, void *ctx) {
  if (q == nullptr || fn == nullptr) return;
  // The callback runs with the lock held, and the texts it gets belong to the set, so it must copy
  // what it wants to keep.
  mutex_guard_t g(&q->mutex);
  for (const auto &r : q->main) {
    bool dir = r.kind == QEXPR_DIRECTIVE;
    fn(r.enabled, dir, r.name.c_str(), dir ? 0 : r.opcode, r.value.c_str(), dir ? 0 : r.kind, ctx, &r);
  }
}

char *qexpr_dump_main_rules(qexpr_t *q) {
  PL_ASSERT_RET_TAG("pal", q != nullptr, "h!=NULL", nullptr);
  return os_strdup(dump(q, false).c_str());
}

char *qexpr_dump_rules_str(qexpr_t *q) {
  PL_ASSERT_RET_TAG("pal", q != nullptr, "h!=NULL", nullptr);
  return os_strdup(dump(q, true).c_str());
}

uint64_t qexpr_hash(qexpr_t *q) {
  PL_ASSERT_RET_TAG("pal", q != nullptr, "h!=NULL", 0);
  // Hashing the dump makes the result depend on the mode, the order of the rules and the included
  // ones, but not on the compiled expressions, so evaluating never changes it.
  std::string d = dump(q, true);
  return crc64_update(d.data(), d.size(), 0);
}

int qexpr_filter_drop(qexpr_t *q, qexpr_field_fn fn, void *ctx) {
  if (q == nullptr || fn == nullptr) return 0;
  // Without an owner nothing traces and case is ignored.
  bool trace = q->owner ? q->owner->trace : false;
  bool icase = q->owner ? q->owner->icase : true;
  // Held through the whole walk, field callbacks included, because rule_cond may fill a rule's
  // expression cache.
  mutex_guard_t g(&q->mutex);
  const int mode = q->mode;
  int visited = 0, verdict = 0, index = 0;
  for (const rule_list *l : {&q->main, &q->incl}) {
    for (const auto &r : *l) {
      // Counts disabled rules and directives too, and runs on from main into the included list:
      // with three main rules the first included one has index 3.
      int idx = index++;
      if (!r.enabled || r.kind == QEXPR_DIRECTIVE) continue;
      qexpr_value_t v{};
      // A rule whose field cannot be read is passed over without counting as visited, so it
      // decides nothing.
      if (fn(r.name.c_str(), &v, ctx, idx) < 0) {
        PL_LOG(LOG_LV_ERR, "pal", "var_proc get_arg1 [%s] failed\n", r.name.c_str());
        continue;
      }
      int code = r.opcode;
      // Only the local code changes; the trace below still shows the operator as written.
      if (icase && code >= (v.type == 28 ? 2 : 14)) code += 2;
      bool cond = rule_cond(r, v, code);
      if (trace) {
        char buf[24];
        PL_LOG(LOG_LV_DBG, "pal", "%s%s %s[%s] [%s] = %d\n", r.kind == QEXPR_NEGATED ? "!" : "", r.name.c_str(),
               expr_opcode_name(r.opcode), qexpr_field_text(v, buf, sizeof buf), r.value.c_str(), cond ? 1 : 0);
      }
      visited++;
      // 1 means drop. A plain rule that holds keeps the record (0) and a negated one that holds
      // drops it (1); when the condition fails, the two swap.
      verdict = (r.kind == QEXPR_NEGATED) == cond ? 1 : 0;
      // "or" ends at the first condition that holds, "and" at the first that fails.
      if (cond == (mode == 0)) return verdict;
    }
  }
  // Without an early end the last visited rule decides. In "or" mode with plain rules that all
  // failed this is 1, a drop; in "and" mode with plain rules that all held it is 0.
  if (visited) return verdict;
  // With no rule visited, "or" drops because nothing matched, and "and" keeps because nothing
  // failed.
  return mode == 0 ? 1 : 0;
}
