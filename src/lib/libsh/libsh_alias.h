// Aliases: a text that replaces the first word of a command, kept in a
// 39-bucket chained table with ten built-in aliases at every library start.
#pragma once

struct libsh_ctx;

enum { ALIAS_BUCKETS = 39 };

struct alias_t {
  alias_t *next;  // the next record of the bucket's chain
  char *name;     // heap copy
  char *value;    // heap copy, may be empty
};

// Creates the empty table and defines the built-in aliases a, c, e, s, q,
// sc, sd, si, sl and sm. 0.
int alias_init();
// Removes every alias and frees the table. 0.
int alias_exit();
// The bucket of a name: (first byte * 16 + sum of all bytes) mod 39.
unsigned alias_bucket(const char *name);
// The link that holds the name's record, or the empty link at the end of its
// chain (null while there is no table).
alias_t **alias_find_slot(const char *name);
// The alias text of a name, or null.
const char *alias_get(const char *name);
// Replaces the value of an existing alias or appends a new record. 0, or -1
// when there is no table or memory runs out (nothing changed).
int alias_set(const char *name, const char *value);
// Removes one alias: 0, or -1 when there is none of that name.
int alias_remove(const char *name);
void alias_clear();
// Writes "%s=%s\n", the value quoted for the shell.
void alias_print(libsh_ctx *ctx, const alias_t *rec);
// Calls fn for every alias, bucket 0 to 38, each chain in order.
void alias_for_each(void (*fn)(const alias_t *rec, void *arg), void *arg);
