// Alias lookup. The table and its built-in aliases come with the alias
// commands; until then no name has an alias.
#include "libsh/libsh_alias.h"

const char *alias_get(const char *name) {
  (void)name;
  return nullptr;
}
