// AVL tree: recursive insertion and removal with single and double rotations,
// iteration over an explicit stack, and a soundness check.
#include "libpal/utils/avl.h"

#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

namespace {

int compare(const avl_t *t, const void *a, const void *b) { return cmp_sign(t->compare(a, b)); }

void drop_value(avl_t *t, void *value) {
  if (t->flags & AVL_FLAG_VAL_STRDUP)
    mem_pool_mgr_free(t->hpool, value);
  else if (t->flags & AVL_FLAG_VAL_FREE)
    os_free(value);
  else if ((t->flags & AVL_FLAG_VAL_RELEASE) && t->release)
    t->release(value);
}

void drop_key(avl_t *t, void *key) {
  if (t->flags & AVL_FLAG_KEY_STRDUP) mem_pool_mgr_free(t->hpool, key);
}

// The key and value as the node stores them: pool copies where the flags
// say so. False when a copy could not be made (nothing is kept then).
bool own_copies(avl_t *t, void **key, void **value) {
  if ((t->flags & AVL_FLAG_KEY_STRDUP) && *key) {
    void *k = mem_pool_mgr_strdup(t->hpool, static_cast<const char *>(*key));
    if (k == nullptr) return false;
    *key = k;
  }
  if ((t->flags & AVL_FLAG_VAL_STRDUP) && *value) {
    void *v = mem_pool_mgr_strdup(t->hpool, static_cast<const char *>(*value));
    if (v == nullptr) {
      if (t->flags & AVL_FLAG_KEY_STRDUP) mem_pool_mgr_free(t->hpool, *key);
      return false;
    }
    *value = v;
  }
  return true;
}

avl_node_t *mkNode(avl_t *t, void *key, void *value) {
  auto *node = static_cast<avl_node_t *>(mem_slab_mgr_malloc(t->hslab));
  PL_ASSERT_RET(node != NULL, nullptr);
  if (!own_copies(t, &key, &value)) {
    mem_slab_mgr_free(t->hslab, node);
    return nullptr;
  }
  node->key = key;
  node->value = value;
  node->children[0] = node->children[1] = nullptr;
  node->balance = 0;
  return node;
}

// Shifts the balance of *pp by d (-1 or +1), rotating when it would leave
// -1..1; returns the balance of the node that now heads the subtree.
int shift(avl_node_t **pp, int d) {
  avl_node_t *n = *pp;
  if (n->balance != d) return n->balance += d;
  int s = d < 0 ? 0 : 1;
  avl_node_t *k = n->children[s];
  if (k->balance != -d) {  // single rotation
    n->children[s] = k->children[1 - s];
    k->children[1 - s] = n;
    *pp = k;
    k->balance -= d;
    n->balance = -k->balance;
    return k->balance;
  }
  avl_node_t *m = k->children[1 - s];  // double rotation
  n->children[s] = m->children[1 - s];
  k->children[1 - s] = m->children[s];
  m->children[s] = k;
  m->children[1 - s] = n;
  *pp = m;
  n->balance = k->balance = 0;
  if (m->balance == d)
    n->balance = -d;
  else if (m->balance == -d)
    k->balance = d;
  m->balance = 0;
  return 0;
}

// Inserts or replaces below *pp; *res gets 1 (added), 0 (replaced) or -1
// (out of memory). Returns whether the subtree grew.
bool insert(avl_t *t, avl_node_t **pp, void *key, void *value, int *res) {
  avl_node_t *n = *pp;
  if (n == nullptr) {
    n = mkNode(t, key, value);
    if (n == nullptr) {
      *res = -1;
      return false;
    }
    *pp = n;
    t->count++;
    *res = 1;
    return true;
  }
  int c = compare(t, key, n->key);
  if (c == 0) {
    void *old_key = n->key, *old_value = n->value;
    if (!own_copies(t, &key, &value)) {
      *res = -1;
      return false;
    }
    drop_key(t, old_key);
    n->key = key;
    drop_value(t, old_value);
    n->value = value;
    *res = 0;
    return false;
  }
  if (!insert(t, &n->children[c > 0], key, value, res)) return false;
  return shift(pp, c) != 0;
}

// Takes the extreme node on side s out of the subtree *pp into *out;
// returns whether the subtree shrank.
bool remove_extreme(avl_node_t **pp, int s, avl_node_t **out) {
  avl_node_t *n = *pp;
  if (n->children[s] == nullptr) {
    *pp = n->children[1 - s];
    *out = n;
    return true;
  }
  if (!remove_extreme(&n->children[s], s, out)) return false;
  return shift(pp, s ? -1 : 1) == 0;
}

// Removes key below *pp; *found gets 1 when it did. Returns whether the
// subtree shrank.
bool erase(avl_t *t, avl_node_t **pp, const void *key, int *found) {
  avl_node_t *n = *pp;
  if (n == nullptr) return false;
  int c = compare(t, key, n->key);
  if (c != 0) {
    if (!erase(t, &n->children[c > 0], key, found)) return false;
    return shift(pp, -c) == 0;
  }
  *found = 1;
  drop_key(t, n->key);
  drop_value(t, n->value);
  t->count--;
  bool shrank;
  if (n->children[0] && n->children[1]) {
    // The in-order neighbour from the taller side (the left one on a tie).
    int from = n->balance <= 0 ? 0 : 1;
    avl_node_t *r = nullptr;
    bool sub_shrank = remove_extreme(&n->children[from], 1 - from, &r);
    r->children[0] = n->children[0];
    r->children[1] = n->children[1];
    r->balance = n->balance;
    *pp = r;
    if (sub_shrank) {
      r->balance += from == 0 ? 1 : -1;
      shrank = r->balance == 0;
    } else {
      shrank = false;
    }
  } else {
    *pp = n->children[0] ? n->children[0] : n->children[1];
    shrank = true;
  }
  mem_slab_mgr_free(t->hslab, n);
  return shrank;
}

void free_nodes(avl_t *t, avl_node_t *n) {
  if (n == nullptr) return;
  free_nodes(t, n->children[0]);
  free_nodes(t, n->children[1]);
  // Values the tree owns through the free hook or the release procedure go
  // with it; pool copies go with the pool.
  if (!(t->flags & AVL_FLAG_VAL_STRDUP)) drop_value(t, n->value);
  mem_slab_mgr_free(t->hslab, n);
}

// Height of the subtree, or -1 when a balance is wrong below it.
int check_height(avl_node_t *n) {
  if (n == nullptr) return 0;
  int l = check_height(n->children[0]);
  if (l < 0) return -1;
  int r = check_height(n->children[1]);
  if (r < 0) return -1;
  if (n->balance != r - l || n->balance < -1 || n->balance > 1) return -1;
  return 1 + (l > r ? l : r);
}

}  // namespace

avl_t *avl_new(const avl_cfg_t *cfg) {
  avl_cfg_t none{};
  if (cfg == nullptr) cfg = &none;
  auto *avl = static_cast<avl_t *>(os_malloc0(sizeof(avl_t)));
  PL_ASSERT_RET(avl != NULL, nullptr);
  avl->flags = cfg->flags;
  avl->compare = cmp_default_proc(cfg->flags, cfg->compare);
  avl->release = cfg->release;
  avl->hslab = mem_slab_mgr_init(cfg->node_alloc_kind, cfg->mgr_arg, sizeof(avl_node_t));
  avl->hpool = avl->hslab ? mem_pool_mgr_init(cfg->kv_alloc_kind) : nullptr;
  if (avl->hpool != nullptr) return avl;
  const char *failed = avl->hslab ? "avl->hpool != NULL" : "avl->hslab != NULL";
  mem_slab_mgr_exit(avl->hslab);
  os_free(avl);
  PL_ASSERT_RET_TAG("pal", false, failed, nullptr);
}

void avl_free(avl_t *t) {
  if (t == nullptr) return;
  free_nodes(t, t->root);
  mem_slab_mgr_exit(t->hslab);
  mem_pool_mgr_exit(t->hpool);
  os_free(t);
}

avl_node_t *avl_find(avl_t *t, const void *key) {
  avl_node_t *n = t->root;
  while (n != nullptr) {
    int c = compare(t, key, n->key);
    if (c == 0) return n;
    n = n->children[c > 0];
  }
  return nullptr;
}

void *avl_get(avl_t *t, const void *key) {
  avl_node_t *n = avl_find(t, key);
  return n ? n->value : nullptr;
}

uint64_t avl_count(avl_t *t) { return t->count; }

int avl_set(avl_t *t, void *key, void *value) {
  int res = 0;
  insert(t, &t->root, key, value, &res);
  return res;
}

int avl_del(avl_t *t, const void *key) {
  int found = 0;
  erase(t, &t->root, key, &found);
  return found;
}

static void iter_descend(avl_iter_t *it, avl_node_t *n) {
  while (n != nullptr && it->idx < AVL_ITER_STACK) {
    it->stack[it->idx++] = n;
    n = n->children[it->dir];
  }
}

static void iter_pop(avl_iter_t *it) {
  it->node = it->idx > 0 ? it->stack[--it->idx] : nullptr;
  it->key = it->node ? it->node->key : nullptr;
  it->value = it->node ? it->node->value : nullptr;
}

avl_iter_t *avl_iter_init(avl_iter_t *it, avl_t *t, int dir) {
  it->idx = 0;
  it->dir = dir ? 1 : 0;
  iter_descend(it, t->root);
  iter_pop(it);
  return it;
}

void avl_iter_next(avl_iter_t *it) {
  if (it->node == nullptr) return;
  iter_descend(it, it->node->children[1 - it->dir]);
  iter_pop(it);
}

int avl_check(avl_t *t) {
  if (check_height(t->root) < 0) return 0;
  uint64_t n = 0;
  const void *prev = nullptr;
  avl_iter_t it;
  for (avl_iter_init(&it, t, 0); it.node != nullptr; avl_iter_next(&it)) {
    if (n > 0 && compare(t, prev, it.key) >= 0) return 0;
    prev = it.key;
    n++;
  }
  return n == t->count && (t->count >> 32) == 0;
}
