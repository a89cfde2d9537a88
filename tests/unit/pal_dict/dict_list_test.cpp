// The string dictionary (hash values, growth, ownership flags, deletion and
// reuse, iteration and dump) and the intrusive list with its ring check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "libpal/memory/os_malloc.h"
#include "libpal/utils/dict.h"
#include "libpal/utils/list.h"

namespace {

// Exercises the dictionary and the intrusive list through their calls, and reads the table size
// directly to watch growth. Flags given to dict_init decide whether keys and values are copied or
// owned, and dict_exit ends each dictionary. The list tests embed a node in item and go between
// node and item by the byte offset kOff, so the list allocates nothing. A damaged ring is checked
// both by return value and by the death of a child process.
TEST(Dict, HashValues) {
  EXPECT_EQ(dict_hash(""), 0u);
  EXPECT_EQ(dict_hash("abc"), 0xada9691cu);
  EXPECT_EQ(dict_hash("abcd"), 0xc40eadafu);
}

TEST(Dict, GrowsAtTheSixthKey) {
  dict_t *d = dict_init(DICT_COPY_KEY);
  const char *keys[] = {"k1", "k2", "k3", "k4", "k5", "k6"};
  // Values are not copied under this flag, so the later lookups can compare addresses.
  for (int i = 0; i < 5; i++) ASSERT_EQ(dict_set(d, keys[i], (void *)keys[i]), 0);
  EXPECT_EQ(d->size, 8);
  ASSERT_EQ(dict_set(d, keys[5], nullptr), 0);
  EXPECT_EQ(d->size, 32);
  EXPECT_EQ(dict_count(d), 6);
  // Keys stored before the growth from 8 to 32 slots must still be found after it.
  for (int i = 0; i < 5; i++) EXPECT_EQ(dict_get(d, keys[i], nullptr), keys[i]);
  EXPECT_EQ(dict_get(d, "k6", (void *)"def"), nullptr);  // a stored null, not the default
  dict_exit(d);
}

TEST(Dict, ValueCopiesAndReplacement) {
  dict_t *d = dict_init(DICT_COPY_KEY | DICT_COPY_VAL);
  char key[8] = "name", val[8] = "first";
  dict_set(d, key, val);
  // Overwriting the caller's buffers shows that the dictionary kept its own copies of key and
  // value.
  strcpy(key, "xxxx");
  strcpy(val, "gone!");
  EXPECT_STREQ(static_cast<char *>(dict_get(d, "name", nullptr)), "first");
  dict_set(d, "name", (void *)"second");
  EXPECT_EQ(dict_count(d), 1);
  EXPECT_STREQ(static_cast<char *>(dict_get(d, "name", nullptr)), "second");
  dict_exit(d);
  // Owned values are freed on replacement, deletion and exit (the leak checker sees it).
  dict_t *o = dict_init(DICT_OWN_VAL);
  // Replacement frees the first two blocks and dict_exit the third; the test must not free them
  // itself.
  for (int i = 0; i < 3; i++) {
    void *v = os_malloc(16);
    dict_set(o, "same", v);
  }
  dict_set(o, "other", os_malloc(4));
  EXPECT_EQ(dict_del(o, "other"), 0);
  dict_exit(o);
}

TEST(Dict, DeletionReuseAndChurn) {
  dict_t *d = dict_init(DICT_COPY_KEY);
  // Small integers serve as values here, which works only because the dictionary neither copies
  // nor owns them.
  dict_set(d, "a", (void *)1);
  dict_set(d, "b", (void *)2);
  EXPECT_EQ(dict_del(d, "a"), 0);
  EXPECT_EQ(dict_del(d, "a"), -1);
  EXPECT_EQ(dict_get(d, "a", (void *)9), (void *)9);
  EXPECT_EQ(dict_count(d), 1);
  // Set and delete many distinct keys: deleted marks never make the table refuse a key.
  char k[32];
  for (int i = 0; i < 20000; i++) {
    snprintf(k, sizeof k, "churn%d", i);
    ASSERT_EQ(dict_set(d, k, (void *)(intptr_t)i), 0) << i;
    ASSERT_EQ(dict_del(d, k), 0);
  }
  EXPECT_EQ(dict_count(d), 1);
  EXPECT_EQ(dict_get(d, "b", nullptr), (void *)2);
  // At most two keys are live at once, so 20000 passing keys must not make the table grow with
  // their number.
  EXPECT_LE(d->size, 64);
  dict_exit(d);
}

TEST(Dict, IterationDumpAndKeyList) {
  dict_t *d = dict_init(DICT_COPY_KEY);
  const char *k;
  // Set to non-null so that the check below proves a failed dict_next clears it.
  void *v = (void *)1;
  EXPECT_EQ(dict_next(d, 0, &k, &v), -1);
  EXPECT_EQ(k, nullptr);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(dict_next(d, -1, &k, &v), -1);
  std::set<std::string> want;
  for (int i = 0; i < 100; i++) {
    std::string key = "key" + std::to_string(i);
    want.insert(key);
    dict_set(d, key.c_str(), i % 2 ? (void *)"odd" : nullptr);
  }
  std::set<std::string> seen;
  // Each positive result is the position to resume from; -1 ends the walk.
  for (int i = dict_next(d, 0, &k, &v); i > 0; i = dict_next(d, i, &k, &v)) seen.insert(k);
  EXPECT_EQ(seen, want);
  char *text = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&text, &len);
  dict_dump(d, f);
  // The stream's buffer and length are dependable only after a flush or close, and the buffer
  // belongs to free, not os_free.
  fclose(f);
  std::string dump(text, len);
  free(text);
  EXPECT_NE(dump.find(": UNDEF\n"), std::string::npos);
  EXPECT_NE(dump.find(": odd\n"), std::string::npos);
  EXPECT_EQ(dump.rfind("[rank=", 0), 0u);
  dict_key_list_t *list = nullptr;
  EXPECT_EQ(dict_get_key_list(d, &list), -1);
  std::set<std::string> listed;
  while (list) {
    listed.insert(list->key);
    // The caller owns every node and its key, so the link is saved before the node is freed.
    dict_key_list_t *n = list->next;
    os_free(list->key);
    os_free(list);
    list = n;
  }
  EXPECT_EQ(listed, want);
  dict_exit(d);
}

struct item {
  int v;
  list_node_t node;
};
// The node is not the first member, so a conversion that ignored the offset would fail.
constexpr size_t kOff = offsetof(item, node);

TEST(List, Operations) {
  list_node_t h, other;
  list_head_init(&h);
  list_head_init(&other);
  EXPECT_TRUE(list_empty(&h));
  item a{1, {}}, b{2, {}}, c{3, {}}, d{4, {}};
  list_add_tail(&h, &a.node);
  list_add_tail(&h, &b.node);
  EXPECT_EQ(static_cast<item *>(list_top(&h, kOff))->v, 1);
  EXPECT_EQ(static_cast<item *>(list_tail(&h, kOff))->v, 2);
  list_append_list(&h, &other);  // empty source: no change
  // An intact ring gives back its head.
  EXPECT_EQ(list_check(&h, nullptr), &h);
  list_add(&other, &c.node);
  list_add_after(&other, &c.node, &d.node);
  list_prepend_list(&h, &other);  // c d a b
  EXPECT_TRUE(list_empty(&other));
  int order[4], n = 0;
  for (list_node_t *p = h.next; p != &h; p = p->next) order[n++] = static_cast<item *>(list_node_to_off(p, kOff))->v;
  EXPECT_EQ(n, 4);
  // Packs the order into one number: 3, 4, 1, 2 reads as 3412.
  EXPECT_EQ(order[0] * 1000 + order[1] * 100 + order[2] * 10 + order[3], 3412);
  EXPECT_EQ(static_cast<item *>(list_pop(&h, kOff))->v, 3);
  // The head is not an entry, so reaching it yields null.
  EXPECT_EQ(list_entry_or_null(&h, &h, kOff), nullptr);
  EXPECT_EQ(list_node_from_off(&a, kOff), &a.node);
}

TEST(ListDeath, CorruptRingAndEmptyRemoval) {
  // This style runs the binary anew for each death check instead of only forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  list_node_t h;
  list_head_init(&h);
  item a{1, {}}, b{2, {}}, c{3, {}};
  list_add_tail(&h, &a.node);
  list_add_tail(&h, &b.node);
  list_add_tail(&h, &c.node);
  // a's next is still b, but b's prev no longer points to a. With a null name the check returns
  // null; with a name it ends the process.
  b.node.prev = &c.node;  // second node's prev is wrong
  EXPECT_EQ(list_check(&h, nullptr), nullptr);
  EXPECT_DEATH(list_check(&h, "lbuf"), "");
  list_node_t e;
  list_head_init(&e);
  EXPECT_DEATH(list_del_from(&e, &a.node), "");
}

}  // namespace
