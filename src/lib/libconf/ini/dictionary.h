// The INI document in memory: a flat table of slots whose keys are section
// names or "section<TAB>key", each with its value, its comment and its hash.
#pragma once
#include <cstdint>

struct qxfile_t;

// Invariants: 0 <= n <= size and size >= 128; a slot is used exactly when
// key[i] is non-null, and then hash[i] == dictionary_key_hash(key[i]).
// A section entry has a null value. comment[i] holds the comment and blank
// lines that came before the entry in its source, each ending with "\n";
// tail holds those after the last entry (null for a document not parsed).
struct dictionary {
  int n;
  int size;
  char **val;
  char **key;
  char **comment;
  uint32_t *hash;
  char *tail;
};

enum { DICT_MIN_SIZE = 128 };

dictionary *dictionary_create(int size);
void dictionary_free(dictionary *d);
// One-at-a-time hash over the key's bytes taken as signed 8-bit values; 0 for null.
uint32_t dictionary_key_hash(const char *key);
// The value of the key, or def when the key is absent or holds no value (a section).
const char *dictionary_lookup(const dictionary *d, const char *key, const char *def);
const char *dictionary_get_comment(const dictionary *d, const char *key);
// Index of the slot holding key, or -1.
int dictionary_find(const dictionary *d, const char *key);
// An existing key gets the new value and keeps its comment; a new key takes
// the first free slot at index n or above (wrapping to 0), the table doubling
// when full. 0, or -1 (null dictionary or key, no memory: nothing changed).
int dictionary_set2(dictionary *d, const char *key, const char *val, const char *comment);
int dictionary_set_value(dictionary *d, const char *key, const char *val);
int dictionary_set_tail(dictionary *d, const char *text);
// 0, or -1 when the key is absent.
int dictionary_remove(dictionary *d, const char *key);
// Removes the section entry and every "section<TAB>..." key; 0 when anything
// went, else -2.
int dictionary_unset_sec(dictionary *d, const char *sec);
// Renames the section and its keys: -1 (logged) when nsec already exists or
// memory runs out (nothing changed), -2 when nothing was named old, else 0.
int dictionary_secrename(dictionary *d, const char *old, const char *nsec);
void dictionary_print(const dictionary *d, qxfile_t *out);
