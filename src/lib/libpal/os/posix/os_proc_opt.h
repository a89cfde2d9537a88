// A small key=value option table: texts noted as pending and stored into
// their targets (an int, or a heap text) when applied.
#pragma once

struct os_opt_kv_t {
  const char *key;  // null closes the table
  void *target;     // int * for type 22, char ** for any other type
  int type;
  char *pending;    // the value noted for later, or null
};

// "list" prints the keys on the standard output and ends the process with
// 0; "key=value" notes the value for its key. 0 or -1 (logged).
int os_opt_kv_get(os_opt_kv_t *table, const char *text);
// Stores value into the target of key (case ignored) at once; 0 or -1.
int os_opt_kv_set2(os_opt_kv_t *table, const char *key, const char *value);
void os_opt_kv_apply(os_opt_kv_t *table);
void os_opt_kv_free(os_opt_kv_t *table);
