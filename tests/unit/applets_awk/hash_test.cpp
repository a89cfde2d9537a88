// awk's hash: bucket order after growths and removals (for-in walks it), and
// lookups that stay right once the large-hash index is in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "applets/editors/awk_int.h"

namespace {

// Each step multiplies by 63 and adds the byte sign-extended, modulo 2^32. "k1" gives 107 * 63 +
// 49 = 6790, which is bucket 19 of 61. Model and the high-byte test both take their expected
// buckets from here, so it must stay in step with awk's own hash.
uint32_t Hash(const std::string &s) {
  uint32_t h = 0;
  for (char c : s) h = h * 63 + (uint32_t)(int32_t)(signed char)c;
  return h;
}

// The documented layout: 61 buckets, growth past 8 items a bucket through a
// fixed list of sizes, new items and re-linked items at the head of a chain.
struct Model {
  // The front of an inner vector stands for the head of a chain, and the outer index for the
  // bucket, so reading both in order gives the for-in order.
  std::vector<std::vector<std::string>> b = std::vector<std::vector<std::string>>(61);
  size_t nel = 0, growths = 0;
  std::set<std::string> have;
  void add(const std::string &k) {
    if (have.count(k)) return;
    static const size_t sizes[] = {251, 1021, 4093, 16381, 65521};
    // The count goes up before the test, so the 489th name (8 * 61 = 488) causes the first growth
    // and already goes into the new table. After the fifth growth the table stays at 65521
    // buckets.
    if (++nel > 8 * b.size() && growths < 5) {
      std::vector<std::vector<std::string>> nb(sizes[growths++]);
      // Old buckets are read upwards and each chain from its head, while every item goes to the
      // front of its new chain. Two neighbours that meet again in one bucket therefore swap
      // places, and another reading order would break the comparison.
      for (auto &chain : b)
        for (auto &k2 : chain) {
          auto &c = nb[Hash(k2) % nb.size()];
          c.insert(c.begin(), k2);
        }
      b.swap(nb);
    }
    auto &c = b[Hash(k) % b.size()];
    c.insert(c.begin(), k);
    have.insert(k);
  }
  void del(const std::string &k) {
    if (!have.erase(k)) return;
    auto &c = b[Hash(k) % b.size()];
    c.erase(std::find(c.begin(), c.end(), k));
    nel--;
  }
  std::vector<std::string> order() const {
    std::vector<std::string> v;
    for (auto &c : b) v.insert(v.end(), c.begin(), c.end());
    return v;
  }
};

std::vector<std::string> Walk(awk_hash_t *h) {
  std::vector<std::string> v;
  for (unsigned i = 0; i < h->csize; i++)
    for (awk_hitem_t *hi = h->items[i]; hi; hi = hi->next) v.emplace_back(hi->name, hi->nlen);
  return v;
}

TEST(AwkHash, OrderFollowsTheBucketLayoutThroughGrowthsAndRemovals) {
  awk_state_t *st = awk_state_new(nullptr);
  ASSERT_NE(st, nullptr);
  awk_hash_t *h = awk_hash_init(st);
  Model m;
  std::mt19937 rnd(11);
  for (int round = 0; round < 3; round++) {
    // Draws repeat, which exercises finding a name already present. The last growth needs more
    // than 8 * 16381 = 131048 names, so two rounds of 60000 cannot reach it and only the third
    // can.
    for (int i = 0; i < 60000; i++) {
      std::string k = "k" + std::to_string(rnd() % 1000000);
      m.add(k);
      awk_hash_find(st, h, k.data(), k.size());
    }
    for (int i = 0; i < 5000; i++) {
      std::string k = "k" + std::to_string(rnd() % 1000000);
      m.del(k);
      awk_hash_remove(st, h, k.data(), k.size());
    }
    ASSERT_EQ(h->nel, m.nel);
    ASSERT_EQ(h->csize, m.b.size());
    ASSERT_EQ(Walk(h), m.order());
  }
  for (const auto &k : m.have) ASSERT_NE(awk_hash_search(h, k.data(), k.size()), nullptr) << k;
  for (int i = 0; i < 2000; i++) {
    std::string k = "k" + std::to_string(rnd() % 1000000);
    EXPECT_EQ(awk_hash_search(h, k.data(), k.size()) != nullptr, m.have.count(k) == 1) << k;
  }
  awk_hash_clear(st, h);
  EXPECT_EQ(h->nel, 0u);
  EXPECT_EQ(awk_hash_search(h, "k1", 2), nullptr);
  awk_hash_find(st, h, "again", 5);
  EXPECT_NE(awk_hash_search(h, "again", 5), nullptr);
  awk_state_free(st);
}

TEST(AwkHash, NamesWithHighBytesHashAsSignedCharacters) {
  awk_state_t *st = awk_state_new(nullptr);
  awk_hash_t *h = awk_hash_init(st);
  // As a signed character "\xff" is -1 and hashes to 4294967295, bucket 56; read as unsigned it
  // would be 255 in bucket 11.
  const char *names[] = {"\xe9t\xe9", "a", "\xff", "b\x80"};
  for (const char *n : names) awk_hash_find(st, h, n, strlen(n));
  for (const char *n : names) {
    awk_hitem_t *hi = awk_hash_search(h, n, strlen(n));
    ASSERT_NE(hi, nullptr);
    EXPECT_EQ(hi->hval, Hash(n));
    // This needs four names in four different buckets: they fall in 52, 36, 56 and 7. A name added
    // to the list must not share one of these.
    EXPECT_EQ(h->items[Hash(n) % 61], hi) << "a single item is the head of its chain";
  }
  awk_state_free(st);
}

}  // namespace
