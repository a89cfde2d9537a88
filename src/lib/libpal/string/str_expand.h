// Expansion of variable references in texts: ${name} and $name, and %name%, with values from the
// environment or from a caller's getter; and file-name templates turned into glob patterns.
#pragma once
#include <cstddef>

// A getter returns the value of name as a new allocation (freed by the expander with os_free),
// or NULL when it does not know the name.
typedef char *(*str_var_get_fn)(const char *name, void *context);

// ${name} and $name references replaced by getter values. An unbraced name runs until '$', '-', '/', ':',
// '=' or '\'. An unknown name is logged and kept as "${name}"; an unclosed "${" is logged and kept.
// Returns a new text (os_free), NULL when memory runs out.
char *str_expand_vars_imp(const char *text, str_var_get_fn getter, void *context);
char *str_expand_vars(const char *text);  // values from the environment
// The same into out; NULL (out emptied, logged) when the result does not fit or memory runs out.
char *str_expand_vars_buf(const char *text, char *out, size_t size);
// Every reference replaced by "?*": a file-name template becomes a glob pattern.
char *str_expand_vars_glob(const char *text);
char *str_expand_vars_glob_buf(const char *text, char *out, size_t size);

// %name% references replaced by getter values; an unknown name stays "%name%", an unclosed '%' stays.
char *str_expand_pct_vars_imp(const char *text, str_var_get_fn getter, void *context);
char *str_expand_pct_vars(const char *text);  // values from the environment
char *str_expand_pct_vars_buf(const char *text, char *out, size_t size);
