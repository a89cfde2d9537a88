// The configuration library: one handle type (conf_t) over format drivers (only
// INI), with typed getters, section:key paths, numbered lists and file helpers.
//
// Uses: the platform layer (libpal) and the log call of liblog/log2.h.
// Errors: logged under the tag "conf"; calls return -1 or null.
// Unit tests: tests/unit/libconf/.
#pragma once
#include <cstddef>

struct str_vector_t;
struct str_map_t;

// A format driver. Vectors it returns are new (flags 0x61: own copies, no
// empty texts, no duplicates) and freed by the caller.
struct conf_ops_t {
  int id;                                   // 0 for INI
  int (*match)(const char *name);           // 0 when the driver handles the file name
  void *(*open)(const char *name, int create);
  void *(*open_str)(const char *text);
  void (*close)(void *doc);
  const char *(*get)(void *doc, const char *sec, const char *key, const char *def);
  int (*set)(void *doc, const char *sec, const char *key, const char *val);
  str_vector_t *(*secs)(void *doc);
  str_vector_t *(*keys)(void *doc, const char *sec);
  int (*del_sec)(void *doc, const char *sec);
  int (*del_key)(void *doc, const char *sec, const char *key);
  int (*rename_sec)(void *doc, const char *sec, const char *nsec);
  int (*rename_key)(void *doc, const char *sec, const char *key, const char *nkey);
  void (*dump)(void *doc);
  int (*save)(void *doc);
};

// An open document: never null fields while open; freed by conf_close.
struct conf_t {
  void *doc;
  const conf_ops_t *ops;
};

enum { CONF_DRV_SLOTS = 4, CONF_DRV_INI = 0 };

// ---- opening and closing ----
// The first driver (in slot order) whose match accepts the name opens it;
// null when none matches or that open fails.
conf_t *conf_open(const char *name, int create);
conf_t *conf_load(const char *name);         // an absent file fails
conf_t *conf_create_load(const char *name);  // an absent file is created empty (mode 0600)
// The driver with that identifier parses the text (0: INI).
conf_t *conf_load_str(const char *text, int drv_id);
void conf_close(conf_t *conf);

// ---- driver operations ----
// The value is owned by the document and valid until the document changes.
const char *conf_get(conf_t *conf, const char *sec, const char *key, const char *def);
int conf_set(conf_t *conf, const char *sec, const char *key, const char *val);
str_vector_t *conf_get_secs(conf_t *conf);
str_vector_t *conf_get_keys(conf_t *conf, const char *sec);
int conf_del_sec(conf_t *conf, const char *sec);
int conf_del_key(conf_t *conf, const char *sec, const char *key);
int conf_rename_sec(conf_t *conf, const char *sec, const char *nsec);
int conf_rename_key(conf_t *conf, const char *sec, const char *key, const char *nkey);
void conf_dump(conf_t *conf);
// 0, or -1 when the document cannot be written (the old file stays whole).
int conf_save(conf_t *conf);

// ---- helpers ----
// Section names matching one of the '|'-separated wildcards (case-sensitive).
str_vector_t *conf_get_secs_glob(conf_t *conf, const char *patterns);
// A path is "section<TAB>key", else "section:key" split at the first colon.
const char *conf_get_path(conf_t *conf, const char *path, const char *def);
int conf_get_int(conf_t *conf, const char *sec, const char *key, int def);
int conf_get_path_int(conf_t *conf, const char *path, int def);
// A size text with a unit suffix (2m, 10K, 10kB), at most INT_MAX.
int conf_get_path_size(conf_t *conf, const char *path, int def);
int conf_set_path(conf_t *conf, const char *path, const char *val);
int conf_set_int(conf_t *conf, const char *sec, const char *key, int val);
int conf_set_path_int(conf_t *conf, const char *path, int val);
int conf_has_sec(conf_t *conf, const char *sec);
int conf_has_key(conf_t *conf, const char *sec, const char *key);
// Every key of the section with its value (copied); null when it has none.
str_map_t *conf_get_map(conf_t *conf, const char *sec);

// Numbered lists: the values of the all-digit keys of a section, in numeric
// order of the keys, empty and repeated values dropped; written back as
// keys "0" .. "n-1". Null / -1 when the section has no keys.
str_vector_t *conf_get_list(conf_t *conf, const char *sec);
int conf_list_add(conf_t *conf, const char *sec, const char *val);
int conf_list_del(conf_t *conf, const char *sec, const char *val);
int conf_list_clear(conf_t *conf, const char *sec);

// The value of path in file, copied into buf (size bytes); the default when
// the file cannot be opened. Null (buf emptied) when the text does not fit.
char *conf_file_get(const char *file, const char *path, const char *def, char *buf, size_t size);
int conf_file_get_int(const char *file, const char *path, int def);
// Copies into target the values of its keys that source also has; saves the
// target when anything was copied. 0, or -1.
int conf_file_update(const char *target, const char *source);
