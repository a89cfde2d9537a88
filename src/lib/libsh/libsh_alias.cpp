// The alias table and the alias and unalias commands.
#include "libsh/libsh_alias.h"

#include <cstring>
#include <string>

#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_line_quote.h"
#include "libsh/libsh_builtin.h"

// Keeps short names for command texts in a hash table of chained records, and gives the shell two
// commands that list, define and remove them. Lookup, change and removal go through
// alias_find_slot, which hands back the link to a record rather than the record, so appending and
// unlinking are one assignment each. Every record owns heap copies of its name and value.
// alias_init has to run first: while g_alias_table is null, lookups find nothing and alias_set
// returns -1.
static alias_t **g_alias_table;  // ALIAS_BUCKETS chains, or null

static const struct {
  const char *name, *value;
} kBuiltinAliases[] = {
    {"a", "alias"},       {"c", "call"},        {"e", "exit"},       {"s", "show"},        {"q", "quit"},
    {"sc", "show config"}, {"sd", "show dvar"}, {"si", "show info"}, {"sl", "show llog"}, {"sm", "show memory"},
};

static void alias_free(alias_t *a) {
  os_free(a->name);
  os_free(a->value);
  os_free(a);
}

int alias_init() {
  if (g_alias_table == nullptr) {
    g_alias_table = static_cast<alias_t **>(os_calloc(ALIAS_BUCKETS, sizeof(alias_t *)));
    if (g_alias_table == nullptr) {
      PL_LOG(LOG_LV_CRIT, "mish", "malloc failed");
      return 0;
    }
  }
  // On a second call the table is kept: these names get their built-in values back and other
  // aliases stay.
  for (const auto &a : kBuiltinAliases) alias_set(a.name, a.value);
  return 0;
}

int alias_exit() {
  // The records are reachable only through the table, so they go before it does.
  alias_clear();
  os_free(g_alias_table);
  g_alias_table = nullptr;
  return 0;
}

unsigned alias_bucket(const char *name) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
  // The first byte counts 17 times in all: "a" (97) gives 1552 + 97 = 1649, bucket 11. An empty
  // name gives bucket 0.
  unsigned h = (unsigned)p[0] * 16u;
  for (; *p; p++) h += *p;
  return h % ALIAS_BUCKETS;
}

alias_t **alias_find_slot(const char *name) {
  if (g_alias_table == nullptr || name == nullptr) return nullptr;
  alias_t **link = &g_alias_table[alias_bucket(name)];
  while (*link != nullptr && strcmp((*link)->name, name) != 0) link = &(*link)->next;
  return link;
}

const char *alias_get(const char *name) {
  alias_t **link = alias_find_slot(name);
  return link && *link ? (*link)->value : nullptr;
}

int alias_set(const char *name, const char *value) {
  alias_t **link = alias_find_slot(name);
  if (link == nullptr) return -1;
  // The copy is made before the old value is freed, so a failure changes nothing and value may
  // even be the text that alias_get returned for this name.
  char *v = os_strdup(value ? value : "");
  if (v == nullptr) return -1;
  if (*link != nullptr) {  // keeps its place in the chain
    os_free((*link)->value);
    (*link)->value = v;
    return 0;
  }
  // next is not assigned below; the new end of the chain relies on os_malloc0 for its null.
  auto *a = static_cast<alias_t *>(os_malloc0(sizeof(alias_t)));
  char *n = os_strdup(name);
  if (a == nullptr || n == nullptr) {
    os_free(a);
    os_free(n);
    os_free(v);
    return -1;
  }
  a->name = n;
  a->value = v;
  *link = a;
  return 0;
}

int alias_remove(const char *name) {
  alias_t **link = alias_find_slot(name);
  if (link == nullptr || *link == nullptr) return -1;
  // The link is either the bucket's head or the previous record's next, so both cases unlink
  // alike.
  alias_t *a = *link;
  *link = a->next;
  alias_free(a);
  return 0;
}

// Built-in aliases go too, but the table stays and alias_set keeps working.
void alias_clear() {
  for (int i = 0; g_alias_table != nullptr && i < ALIAS_BUCKETS; i++) {
    while (alias_t *a = g_alias_table[i]) {
      g_alias_table[i] = a->next;
      alias_free(a);
    }
  }
}

// The next pointer is read after fn returns, so fn must not remove the record it is given.
void alias_for_each(void (*fn)(const alias_t *rec, void *arg), void *arg) {
  for (int i = 0; g_alias_table != nullptr && i < ALIAS_BUCKETS; i++)
    for (const alias_t *a = g_alias_table[i]; a != nullptr; a = a->next) fn(a, arg);
}

void alias_print(libsh_ctx *ctx, const alias_t *rec) {
  // Shell quoting at most quadruples a text (a lone quote becomes four bytes).
  size_t size = strlen(rec->value) * 4 + 8;
  std::string quoted(size, '\0');
  str_shell_quote(rec->value, quoted.data(), size);
  // c_str() stops at the first NUL and so drops the unused tail of the buffer.
  std::string line = std::string(rec->name) + "=" + quoted.c_str() + "\n";
  libsh_put(ctx, line.c_str());
}

int libsh_cmd_alias(libsh_ctx *ctx, int argc, char **argv) {
  if (libsh_opt_help(ctx, argc, argv)) return 0;
  int first = ctx->getopt.optind;
  if (first >= argc) {
    alias_for_each([](const alias_t *a, void *c) { alias_print(static_cast<libsh_ctx *>(c), a); }, ctx);
    return 0;
  }
  int status = 0;
  for (int i = first; i < argc; i++) {
    const char *arg = argv[i];
    // A definition has its "=" at the second character or later.
    if (const char *eq = arg[0] ? strchr(arg + 1, '=') : nullptr) {
      // The first "=" found splits the word: "x=a=b" defines x as "a=b", while "=b" is looked up
      // as a name.
      std::string name(arg, (size_t)(eq - arg));
      alias_set(name.c_str(), eq + 1);
      continue;
    }
    alias_t **link = alias_find_slot(arg);
    if (link && *link) {
      alias_print(ctx, *link);
    } else {
      ctx->printf(ctx->conn, "%s not found\n", arg);
      status = 1;
    }
  }
  return status;
}

int libsh_cmd_unalias(libsh_ctx *ctx, int argc, char **argv) {
  for (int c; (c = pl_getopt_r(&ctx->getopt, argc, argv, "ah")) != -1;) {
    if (c == 'a') {
      // Names that follow -a are not looked at.
      alias_clear();
      return 0;
    }
    if (c == 'h') return 0;
  }
  int status = 0;
  for (int i = ctx->getopt.optind; i < argc; i++) {
    if (alias_remove(argv[i]) != 0) {
      ctx->printf(ctx->conn, "%s not found\n", argv[i]);
      status = 1;
    }
  }
  return status;
}
