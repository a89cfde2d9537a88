// AVL tree: balance and order invariants under insertion and removal, value
// ownership by flags, iteration both ways, and a randomized check against
// std::map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "libpal/memory/os_malloc.h"
#include "libpal/utils/avl.h"

namespace {

// Packs a number into a pointer for use as key or value. Such pointers are never dereferenced;
// K(0) is the null pointer and still a usable key.
void *K(uintptr_t v) { return reinterpret_cast<void *>(v); }
uintptr_t U(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// Ties the tree's life to a scope, so it is freed even when an ASSERT leaves the test early. Some
// tests also use the end of the scope to watch what freeing does to the values.
struct tree {
  explicit tree(const avl_cfg_t *cfg = nullptr) : t(avl_new(cfg)) {}
  ~tree() { avl_free(t); }
  avl_t *t;
};

// Measures the height from the child links alone, so it does not rely on the balance stored in the
// nodes. An empty tree has height 0, a single node 1.
int height(const avl_node_t *n) {
  if (n == nullptr) return 0;
  return 1 + std::max(height(n->children[0]), height(n->children[1]));
}

// Collects the keys in iteration order: dir 0 follows the comparator, dir 1 runs against it. A
// null node marks the end.
std::vector<uintptr_t> keys(avl_t *t, int dir) {
  std::vector<uintptr_t> out;
  avl_iter_t it;
  for (avl_iter_init(&it, t, dir); it.node != nullptr; avl_iter_next(&it)) out.push_back(U(it.key));
  return out;
}

// Height bound of an AVL tree of n nodes.
double avl_bound(uint64_t n) { return 1.4405 * std::log2(static_cast<double>(n) + 2) - 0.3277; }

TEST(Avl, AscendingInsertThenRemoveEverySecond) {
  tree a;
  ASSERT_NE(a.t, nullptr);
  // Ascending keys are the worst case without rebalancing, where they would form a chain 1000
  // levels deep.
  for (uintptr_t k = 1; k <= 1000; k++) {
    EXPECT_EQ(avl_set(a.t, K(k), K(k * 10)), 1);
    ASSERT_EQ(avl_check(a.t), 1) << k;
  }
  EXPECT_EQ(avl_count(a.t), 1000u);
  // For 1000 nodes the bound is about 14.03, so at most 14 levels. The lower limit below holds for
  // any binary tree, since 9 levels have room for only 511 nodes.
  EXPECT_LE(height(a.t->root), avl_bound(1000));
  EXPECT_GE(height(a.t->root), 10);  // log2(1000) rounded up
  for (uintptr_t k = 2; k <= 1000; k += 2) {
    EXPECT_EQ(avl_del(a.t, K(k)), 1);
    ASSERT_EQ(avl_check(a.t), 1) << k;
  }
  EXPECT_EQ(avl_count(a.t), 500u);
  EXPECT_LE(height(a.t->root), avl_bound(500));
  // A removed key yields null, which U turns into 0, so one loop checks both the odd keys that
  // stayed and the even ones that went.
  for (uintptr_t k = 1; k <= 1000; k++) EXPECT_EQ(U(avl_get(a.t, K(k))), k % 2 ? k * 10 : 0) << k;
}

TEST(Avl, DescendingAndZigZagInserts) {
  // The three-key rows need a double rotation. In 30, 10, 20 the last key becomes the right child
  // of a left child, and 20 has to rise above both others.
  struct {
    const char *what;
    std::vector<uintptr_t> in;
  } rows[] = {
      {"descending", {9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {"left-right", {30, 10, 20}},
      {"right-left", {10, 30, 20}},
      {"zigzag", {50, 10, 90, 30, 70, 20, 80, 40, 60}},
  };
  for (auto &r : rows) {
    tree a;
    for (uintptr_t k : r.in) ASSERT_EQ(avl_set(a.t, K(k), nullptr), 1) << r.what;
    EXPECT_EQ(avl_check(a.t), 1) << r.what;
    std::vector<uintptr_t> sorted = r.in;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys(a.t, 0), sorted) << r.what;
    EXPECT_LE(height(a.t->root), avl_bound(r.in.size())) << r.what;
  }
}

TEST(Avl, RemovalTable) {
  // Trees built by the inserts; the removals keep the tree sound and leave
  // the named keys.
  struct {
    // Keys go in and out in the order written, because the order decides the shape; left is
    // ascending, as iteration delivers it. In the last row, removing 1, 3 and 2 empties the left
    // side of 4 while the right side is still two levels high, which forces a rotation.
    std::vector<uintptr_t> in, del;
    std::vector<uintptr_t> left;
  } rows[] = {
      {{2, 1, 3}, {2}, {1, 3}},                          // two children, balance 0
      {{2, 1, 3, 4}, {2}, {1, 3, 4}},                    // two children, right taller
      {{5, 3, 8, 1, 4, 7, 9, 2, 6}, {8, 3}, {1, 2, 4, 5, 6, 7, 9}},
      {{5, 3, 8, 1, 4, 7, 9, 2}, {9, 7}, {1, 2, 3, 4, 5, 8}},  // rotations while shrinking
      {{1}, {1}, {}},
      {{1, 2}, {1, 2}, {}},
      {{4, 2, 6, 1, 3, 5, 7}, {1, 3, 2}, {4, 5, 6, 7}},
  };
  for (auto &r : rows) {
    tree a;
    for (uintptr_t k : r.in) avl_set(a.t, K(k), nullptr);
    for (uintptr_t k : r.del) {
      EXPECT_EQ(avl_del(a.t, K(k)), 1) << k;
      // Checked after each removal, so damage shows at the key that caused it and not at a later
      // one.
      EXPECT_EQ(avl_check(a.t), 1) << k;
    }
    EXPECT_EQ(keys(a.t, 0), r.left);
    EXPECT_EQ(avl_count(a.t), r.left.size());
  }
}

// With balance 0 the replacement comes from the left subtree.
TEST(Avl, TwoChildRemovalTakesTheLeftNeighbourOnATie) {
  tree a;
  for (uintptr_t k : {2, 1, 3}) avl_set(a.t, K(k), nullptr);
  ASSERT_EQ(U(a.t->root->key), 2u);
  ASSERT_EQ(a.t->root->balance, 0);
  avl_del(a.t, K(2));
  EXPECT_EQ(U(a.t->root->key), 1u);
  // Key 1 is now the root with 3 as its only child, on the right. A positive balance therefore
  // means that the right side is taller.
  EXPECT_EQ(a.t->root->balance, 1);
  tree b;  // right taller: the right neighbour
  // Key 3 is inserted last and becomes the left child of 4. It is the smallest key above 2, so it
  // replaces the removed root.
  for (uintptr_t k : {2, 1, 4, 3}) avl_set(b.t, K(k), nullptr);
  ASSERT_EQ(b.t->root->balance, 1);
  avl_del(b.t, K(2));
  EXPECT_EQ(U(b.t->root->key), 3u);
  EXPECT_EQ(avl_check(b.t), 1);
}

TEST(Avl, MissingKeysChangeNothing) {
  tree a;
  EXPECT_EQ(avl_del(a.t, K(1)), 0);
  for (uintptr_t k : {10, 20, 30}) avl_set(a.t, K(k), K(k));
  EXPECT_EQ(avl_del(a.t, K(15)), 0);
  EXPECT_EQ(avl_count(a.t), 3u);
  // avl_get returns null for a missing key, and would do the same for a key stored with a null
  // value. avl_find tells the two apart because it returns the node.
  EXPECT_EQ(avl_get(a.t, K(15)), nullptr);
  EXPECT_EQ(avl_find(a.t, K(15)), nullptr);
  avl_node_t *n = avl_find(a.t, K(20));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(U(n->key), 20u);
  EXPECT_EQ(U(n->value), 20u);
  EXPECT_EQ(avl_check(a.t), 1);
}

TEST(Avl, Iteration) {
  tree a;
  avl_iter_t it;
  avl_iter_init(&it, a.t, 0);
  EXPECT_EQ(it.node, nullptr);  // empty: at the end
  EXPECT_EQ(it.key, nullptr);
  // Stepping an iterator that is already at the end must leave it there.
  avl_iter_next(&it);
  EXPECT_EQ(it.node, nullptr);
  for (uintptr_t k : {3, 1, 2}) avl_set(a.t, K(k), K(k + 100));
  EXPECT_EQ(keys(a.t, 1), (std::vector<uintptr_t>{3, 2, 1}));
  EXPECT_EQ(keys(a.t, 0), (std::vector<uintptr_t>{1, 2, 3}));
  avl_iter_init(&it, a.t, 1);
  EXPECT_EQ(U(it.value), 103u);
  // The iterator starts on the first of three nodes, so the third step goes past the last one. Its
  // value must then be cleared as well as its node.
  for (int i = 0; i < 3; i++) avl_iter_next(&it);
  EXPECT_EQ(it.node, nullptr);
  EXPECT_EQ(it.value, nullptr);
}

// Keys compare as unsigned pointer-sized numbers by default.
TEST(Avl, DefaultKeysAreUnsigned) {
  tree a;
  uintptr_t big = UINTPTR_MAX, mid = uintptr_t(1) << 40;
  // Compared as signed numbers, the largest key would be -1 and come first. Cut down to 32 bits, 1
  // << 40 would equal 0 and one of the two keys would be lost.
  for (uintptr_t k : {big, uintptr_t(1), mid, uintptr_t(0)}) avl_set(a.t, K(k), nullptr);
  EXPECT_EQ(keys(a.t, 0), (std::vector<uintptr_t>{0, 1, mid, big}));
}

TEST(Avl, ReplacingKeepsTheCountAndCopiesStrings) {
  avl_cfg_t cfg{};
  cfg.flags = AVL_FLAG_VAL_STRDUP;
  tree a(&cfg);
  char *v = os_strdup("first");
  EXPECT_EQ(avl_set(a.t, K(7), v), 1);
  // Freeing the caller's string at once proves the copy: a tree that had kept the pointer would
  // now read freed memory.
  os_free(v);  // the tree keeps its own copy
  EXPECT_STREQ(static_cast<char *>(avl_get(a.t, K(7))), "first");
  v = os_strdup("second");
  // The return value tells the cases apart: 1 for a new key, 0 for a replaced value.
  EXPECT_EQ(avl_set(a.t, K(7), v), 0);
  os_free(v);
  EXPECT_EQ(avl_count(a.t), 1u);
  EXPECT_STREQ(static_cast<char *>(avl_get(a.t, K(7))), "second");
  EXPECT_EQ(lbuf_get_count(a.t->hpool->lbuf), 1u);  // the old copy went back
  avl_del(a.t, K(7));
  EXPECT_EQ(lbuf_get_count(a.t->hpool->lbuf), 0u);
}

TEST(Avl, StringKeys) {
  avl_cfg_t cfg{};
  cfg.flags = AVL_FLAG_KEY_STRDUP;
  tree a(&cfg);
  char buf[16];
  for (const char *k : {"pear", "apple", "fig", "kiwi"}) {
    strcpy(buf, k);
    // Each round passes the same buffer address with other text. Keys compared by address would
    // make the second call a replacement that returns 0, not 1.
    EXPECT_EQ(avl_set(a.t, buf, K(strlen(k))), 1);
  }
  strcpy(buf, "zzzz");  // the tree copied the keys
  EXPECT_EQ(U(avl_get(a.t, const_cast<char *>("fig"))), 3u);
  std::vector<std::string> order;
  avl_iter_t it;
  for (avl_iter_init(&it, a.t, 0); it.node; avl_iter_next(&it)) order.push_back(static_cast<char *>(it.key));
  EXPECT_EQ(order, (std::vector<std::string>{"apple", "fig", "kiwi", "pear"}));
  // Setting an existing key must not leave a second copy of it behind, so the pool still counts
  // four strings for four keys.
  EXPECT_EQ(avl_set(a.t, const_cast<char *>("fig"), K(9)), 0);
  EXPECT_EQ(lbuf_get_count(a.t->hpool->lbuf), 4u);
  EXPECT_EQ(avl_del(a.t, "kiwi"), 1);
  EXPECT_EQ(lbuf_get_count(a.t->hpool->lbuf), 3u);
  EXPECT_EQ(avl_check(a.t), 1);

  avl_cfg_t plain{};
  plain.flags = AVL_FLAG_KEY_STR;  // compared as strings, not copied
  tree b(&plain);
  char k1[] = "b", k2[] = "a";
  avl_set(b.t, k1, nullptr);
  avl_set(b.t, k2, nullptr);
  // The lookup uses another "a" at a different address, yet the node found holds the caller's own
  // array. This shows comparison by text and storage by pointer.
  EXPECT_EQ(avl_find(b.t, "a")->key, static_cast<void *>(k2));
  EXPECT_EQ(lbuf_get_count(b.t->hpool->lbuf), 0u);
}

// Swaps the usual signs to put larger keys first. It compares instead of subtracting, since a
// pointer-sized difference may not fit an int.
int by_desc(const void *a, const void *b) { return U(a) < U(b) ? 1 : U(a) > U(b) ? -1 : 0; }

TEST(Avl, GivenComparator) {
  avl_cfg_t cfg{};
  cfg.compare = by_desc;
  tree a(&cfg);
  for (uintptr_t k : {1, 5, 3}) avl_set(a.t, K(k), nullptr);
  EXPECT_EQ(keys(a.t, 0), (std::vector<uintptr_t>{5, 3, 1}));
  EXPECT_EQ(avl_check(a.t), 1);
}

// Keeps the released values in the order they came, so the test can check when each was dropped as
// well as how many there were.
std::vector<void *> g_released;
void release(void *v) { g_released.push_back(v); }

// Records freed blocks without allocating (the hook serves all frees).
void *g_watch[2];
// One counter for each watched block, so that replacing and removing can be told apart.
int g_watch_freed[2];
void counting_free(void *p) {
  for (int i = 0; i < 2; i++)
    if (p != nullptr && p == g_watch[i]) g_watch_freed[i]++;
  _free(p);
}

TEST(Avl, DroppedValuesByFlag) {
  // 0x400: through the release procedure, on replace, removal and free.
  g_released.clear();
  avl_cfg_t rel{};
  rel.flags = AVL_FLAG_VAL_RELEASE;
  rel.release = release;
  {
    tree a(&rel);
    avl_set(a.t, K(1), K(11));
    avl_set(a.t, K(1), K(12));
    avl_set(a.t, K(2), K(21));
    avl_del(a.t, K(2));
    avl_set(a.t, K(3), K(31));
    // Replacing key 1 dropped 11 and removing key 2 dropped 21. The values 12 and 31 are still in
    // the tree, so they must not appear yet.
    EXPECT_EQ(g_released, (std::vector<void *>{K(11), K(21)}));
  }
  // Only the number is checked here, which leaves open the order in which the tree releases its
  // last values.
  EXPECT_EQ(g_released.size(), 4u);  // the tree's end released 12 and 31

  // 0x200: through the free hook; 0x100 wins over it.
  pl_malloc_init(_malloc, _realloc, counting_free);
  {
    avl_cfg_t fr{};
    fr.flags = AVL_FLAG_VAL_FREE;
    tree a(&fr);
    g_watch[0] = os_malloc(4), g_watch[1] = os_malloc(4);
    avl_set(a.t, K(1), g_watch[0]);
    avl_set(a.t, K(1), g_watch[1]);
    // The counters are read right after each step, while the counting hook is installed, and
    // compared only after the normal hooks are back.
    int after_replace = g_watch_freed[0];
    avl_del(a.t, K(1));
    int after_del = g_watch_freed[1];
    pl_malloc_init(_malloc, _realloc, _free);
    EXPECT_EQ(after_replace, 1);
    EXPECT_EQ(after_del, 1);
  }

  // No value flag: the caller keeps ownership.
  g_released.clear();
  avl_cfg_t none{};
  // The procedure is set without its flag: the flag alone decides, so it must never be called.
  none.release = release;
  {
    tree a(&none);
    // A local variable as value makes a mistake visible, since freeing it would be invalid.
    int owned = 5;
    avl_set(a.t, K(1), &owned);
    avl_set(a.t, K(1), &owned);
    avl_del(a.t, K(1));
  }
  EXPECT_TRUE(g_released.empty());
}

void *failing_malloc(size_t) { return nullptr; }

TEST(Avl, OutOfMemoryLeavesTheTreeUnchanged) {
  tree a;
  for (uintptr_t k : {1, 2, 3}) avl_set(a.t, K(k), nullptr);
  pl_malloc_init(failing_malloc, _realloc, _free);
  // The result is only stored here and is checked once the hooks work again. -1 is distinct from 1
  // for a new key and 0 for a replaced one.
  int r = avl_set(a.t, K(4), nullptr);
  pl_malloc_init(_malloc, _realloc, _free);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(avl_count(a.t), 3u);
  EXPECT_EQ(avl_check(a.t), 1);
  EXPECT_EQ(avl_find(a.t, K(4)), nullptr);
  pl_malloc_init(failing_malloc, _realloc, _free);
  avl_t *none = avl_new(nullptr);
  pl_malloc_init(_malloc, _realloc, _free);
  EXPECT_EQ(none, nullptr);
}

TEST(Avl, CheckFindsBrokenTrees) {
  tree a;
  for (uintptr_t k : {1, 2, 3, 4, 5}) avl_set(a.t, K(k), nullptr);
  ASSERT_EQ(avl_check(a.t), 1);
  // Each kind of damage is undone before the next, so avl_check has to notice each by itself. The
  // tree must also be whole again before its destructor runs.
  a.t->root->balance += 1;  // wrong balance
  EXPECT_EQ(avl_check(a.t), 0);
  a.t->root->balance -= 1;
  a.t->count++;  // wrong count
  EXPECT_EQ(avl_check(a.t), 0);
  a.t->count--;
  // Swapping two keys leaves the shape, balances and count correct, so only a check of the key
  // order can notice it.
  std::swap(a.t->root->key, a.t->root->children[0]->key);  // wrong order
  EXPECT_EQ(avl_check(a.t), 0);
  std::swap(a.t->root->key, a.t->root->children[0]->key);
  EXPECT_EQ(avl_check(a.t), 1);
}

// Random inserts, replacements and removals mirrored in std::map.
TEST(Avl, RandomAgainstStdMap) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 4; round++) {
    tree a;
    std::map<uintptr_t, uintptr_t> m;
    // The narrow range keeps the tree at no more than 64 nodes, with many replacements and
    // successful removals; the wide one lets it grow larger.
    unsigned range = round % 2 ? 64 : 2000;
    for (int i = 0; i < 20000; i++) {
      uintptr_t k = rng() % range, v = rng();
      unsigned op = rng() % 10;
      if (op < 5) {
        // Worked out before the map is written, because m[k] = v adds the key and would turn each
        // insert into an expected replacement.
        int want = m.count(k) ? 0 : 1;
        m[k] = v;
        ASSERT_EQ(avl_set(a.t, K(k), K(v)), want);
      } else if (op < 9) {
        // Erasing by key from the map returns 0 or 1, the same answer avl_del gives.
        ASSERT_EQ(avl_del(a.t, K(k)), static_cast<int>(m.erase(k)));
      } else {
        auto f = m.find(k);
        ASSERT_EQ(U(avl_get(a.t, K(k))), f == m.end() ? 0 : f->second);
      }
      // The full check runs only once in 1000 steps to limit its cost; the return values are
      // compared on each step.
      if (i % 1000 == 0) {
        ASSERT_EQ(avl_check(a.t), 1) << i;
      }
    }
    ASSERT_EQ(avl_check(a.t), 1);
    ASSERT_EQ(avl_count(a.t), m.size());
    std::vector<uintptr_t> mk;
    // std::map iterates in ascending key order, which is the expected result for dir 0 and,
    // reversed, for dir 1.
    for (auto &[k, v] : m) mk.push_back(k);
    EXPECT_EQ(keys(a.t, 0), mk);
    std::reverse(mk.begin(), mk.end());
    EXPECT_EQ(keys(a.t, 1), mk);
    EXPECT_LE(height(a.t->root), avl_bound(m.size()));
    EXPECT_EQ(lbuf_get_count(a.t->hslab->lbuf), m.size());  // one slab item per node
  }
}

}  // namespace
