// AVL tree: an ordered map from keys to values, kept height-balanced, with
// nodes from a slab and copied keys and values from a pool.
#pragma once
#include <cstdint>

#include "libpal/memory/mem_alloc_mgr.h"
#include "libpal/utils/cmp.h"

// The release of a value the tree drops.
using avl_release_proc_t = void (*)(void *value);

enum : unsigned {
  AVL_FLAG_KEY_STRDUP = 0x1,     // string keys, copied into the pool
  AVL_FLAG_KEY_STR = 0x2,        // string keys, not copied
  AVL_FLAG_VAL_STRDUP = 0x100,   // string values, copied into the pool
  AVL_FLAG_VAL_FREE = 0x200,     // dropped values go to the free hook
  AVL_FLAG_VAL_RELEASE = 0x400,  // dropped values go to the release procedure
};

// Parameters of avl_new; all zero gives pointer-sized keys compared as
// unsigned numbers and values the caller owns.
struct avl_cfg_t {
  unsigned flags;
  cmp_proc_t compare;  // null: cmp_default_proc (strings with flag bits 0x3, else cmp_ptr)
  void *mgr_arg;           // passed on to both managers, which ignore it
  int node_alloc_kind;     // only 0 is supported
  int kv_alloc_kind;       // only 0 is supported
  avl_release_proc_t release;
};

// children[0] holds the smaller keys; balance is the height of children[1]
// minus that of children[0], always -1, 0 or 1.
struct avl_node_t {
  void *key;
  void *value;
  avl_node_t *children[2];
  int balance;
};

struct avl_t {
  unsigned flags;
  cmp_proc_t compare;
  avl_release_proc_t release;
  mem_alloc_mgr_t *hslab;  // nodes
  mem_alloc_mgr_t *hpool;  // copied keys and values
  avl_node_t *root;
  uint64_t count;
};

constexpr int AVL_ITER_STACK = 100;

struct avl_iter_t {
  void *key;
  void *value;
  avl_node_t *node;  // null at the end
  avl_node_t *stack[AVL_ITER_STACK];
  int idx;
  int dir;  // 0 ascending, 1 descending
};

avl_t *avl_new(const avl_cfg_t *cfg);
void avl_free(avl_t *t);
void *avl_get(avl_t *t, const void *key);
avl_node_t *avl_find(avl_t *t, const void *key);
uint64_t avl_count(avl_t *t);
// 1 when a new entry was added, 0 when an existing key got the new value,
// -1 when memory ran out (the tree is unchanged).
int avl_set(avl_t *t, void *key, void *value);
int avl_del(avl_t *t, const void *key);  // 1 when found and removed
avl_iter_t *avl_iter_init(avl_iter_t *it, avl_t *t, int dir);
void avl_iter_next(avl_iter_t *it);
int avl_check(avl_t *t);  // 1 when balances, order and count are sound
