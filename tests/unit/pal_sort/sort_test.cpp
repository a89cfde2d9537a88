// The four sorting algorithms against std::sort and std::stable_sort over
// many shapes of input and element widths; bounds on adversarial input;
// inconsistent comparators; the order test, duplicate remover and uniqueness test.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "libpal/memory/os_malloc.h"
#include "libpal/utils/sort.h"

namespace {

// ---- Inputs --------------------------------------------------------------

using keys_t = std::vector<uint32_t>;

// Runs the sorting functions over generated inputs and compares the results with those of the
// standard library. A shape makes keys, make_recs turns them into records of a chosen width,
// run_algo hides the differing signatures, and check_all_inputs loops over all combinations. Later
// tests cover refused scratch memory, contradictory comparators and an input built during the sort
// to provoke the worst case. The last ones check the helpers for order and duplicates. Sources of
// randomness have fixed seeds, so failures can be repeated.
struct shape {
  const char *name;
  std::function<keys_t(size_t n)> make;
};

// A range of 0 means the full 32 bits; otherwise the keys lie in 0 to range - 1.
keys_t random_keys(size_t n, uint32_t range, uint32_t seed) {
  std::mt19937 g(seed);
  keys_t k(n);
  for (auto &x : k) x = range ? g() % range : g();
  return k;
}

// Organ pipe for n = 5 is 0 1 2 2 1: the keys rise to the middle and fall again.
const shape kShapes[] = {
    {"random", [](size_t n) { return random_keys(n, 0, 1); }},
    {"few distinct", [](size_t n) { return random_keys(n, 4, 2); }},
    {"sorted", [](size_t n) { keys_t k(n); for (size_t i = 0; i < n; i++) k[i] = uint32_t(i); return k; }},
    {"reversed", [](size_t n) { keys_t k(n); for (size_t i = 0; i < n; i++) k[i] = uint32_t(n - i); return k; }},
    {"all equal", [](size_t n) { return keys_t(n, 7); }},
    {"organ pipe", [](size_t n) { keys_t k(n); for (size_t i = 0; i < n; i++) k[i] = uint32_t(std::min(i, n - i)); return k; }},
    {"sawtooth", [](size_t n) { keys_t k(n); for (size_t i = 0; i < n; i++) k[i] = uint32_t(i % 17); return k; }},
    {"sorted then noise", [](size_t n) {
       keys_t k(n);
       for (size_t i = 0; i < n; i++) k[i] = uint32_t(i);
       std::mt19937 g(3);
       // For n = 100 this makes six swaps. The added && n ends the loop at once for an empty
       // array, where g() % n would divide by zero.
       for (size_t i = 0; i < n / 20 + 1 && n; i++) std::swap(k[g() % n], k[g() % n]);
       return k;
     }},
    {"runs", [](size_t n) {
       keys_t k(n);
       // Blocks of 50 alternate between rising and falling: 49 is followed by 999950, 999949 and
       // so on, until 100 starts the next rise.
       for (size_t i = 0; i < n; i++) k[i] = uint32_t((i / 50) % 2 ? 1000000 - i : i);
       return k;
     }},
};

// Beside the trivial lengths there are close neighbours such as 31, 32 and 33, so that both sides
// of a change of method at such a length get tested.
const size_t kSizes[] = {0, 1, 2, 3, 5, 9, 10, 31, 32, 33, 64, 100, 1000, 10000};

// ---- Elements of W bytes -------------------------------------------------
// The key sits in the first min(W, 4) bytes; from W >= 8 on, bytes 4..7 hold
// the input position, so equal keys stay distinguishable for the stability
// check; the rest is filler derived from both.

template <size_t W> struct rec {
  // A plain byte array has exactly W bytes without padding, odd widths included. It also promises
  // no alignment, which is why keys are copied in and out with memcpy.
  unsigned char b[W];
};

template <size_t W> constexpr size_t kKeyBytes = W < 4 ? W : 4;

template <size_t W> uint32_t key_of(const rec<W> &r) {
  // Starting from zero matters for widths below 4, where memcpy fills only part of the key.
  uint32_t k = 0;
  memcpy(&k, r.b, kKeyBytes<W>);
  return k;
}

template <size_t W> std::vector<rec<W>> make_recs(const keys_t &keys) {
  std::vector<rec<W>> v(keys.size());
  for (size_t i = 0; i < keys.size(); i++) {
    memset(v[i].b, 0, W);
    uint32_t k = keys[i];
    memcpy(v[i].b, &k, kKeyBytes<W>);
    if constexpr (W >= 8) {
      uint32_t idx = uint32_t(i);
      memcpy(v[i].b + 4, &idx, 4);
      // The filler depends on key, position and offset, so a record whose bytes were moved only in
      // part no longer equals its original.
      for (size_t j = 8; j < W; j++) v[i].b[j] = (unsigned char)(k * 31 + i + j);
    }
  }
  return v;
}

template <size_t W> int rec_cmp(const void *a, const void *b, void *ctx) {
  // The context is an optional call counter; rec_cmp_plain passes null for it.
  if (ctx) ++*static_cast<size_t *>(ctx);
  uint32_t x = key_of(*static_cast<const rec<W> *>(a)), y = key_of(*static_cast<const rec<W> *>(b));
  // A difference of unsigned keys would mislead: 0 - 0xFFFFFFFF wraps to 1 and would call the
  // smaller key greater.
  return (x > y) - (x < y);
}
template <size_t W> int rec_cmp_plain(const void *a, const void *b) { return rec_cmp<W>(a, b, nullptr); }

template <size_t W> bool rec_less(const rec<W> &a, const rec<W> &b) { return key_of(a) < key_of(b); }
// Orders by all bytes, not just by the key. Two arrays with the same records become identical
// under it, whatever order equal keys had.
template <size_t W> bool rec_bytes_less(const rec<W> &a, const rec<W> &b) { return memcmp(a.b, b.b, W) < 0; }
template <size_t W> bool rec_eq(const rec<W> &a, const rec<W> &b) { return memcmp(a.b, b.b, W) == 0; }

// The algorithms under test: a name and how to call it.
struct algo {
  const char *name;
  int type;  // pl_qsort_r type, or -1 for pl_qsort, -2 for pl_qsort_ctx
  // Chooses the check that follows the sort: byte for byte against std::stable_sort, or keys first
  // and then the set of records.
  bool stable;
};
const algo kAlgos[] = {
    {"system", PL_QSORT_SYSTEM, false}, {"3way", PL_QSORT_3WAY, false}, {"med3", PL_QSORT_MED3, false},
    {"timsort", PL_QSORT_TIMSORT, true}, {"pl_qsort", -1, false},      {"pl_qsort_ctx", -2, false},
};

template <size_t W> int run_algo(const algo &a, std::vector<rec<W>> &v, size_t *calls) {
  // data() of an empty vector may or may not be null, so null is passed explicitly to make this
  // case certain.
  void *base = v.empty() ? nullptr : v.data();
  if (a.type == -1) return pl_qsort(base, v.size(), W, rec_cmp_plain<W>);
  if (a.type == -2) return pl_qsort_ctx(base, v.size(), W, rec_cmp<W>, calls);
  return pl_qsort_r(a.type, base, v.size(), W, rec_cmp<W>, calls);
}

// Six entries, nine shapes and fourteen lengths make 756 sorts for each width.
template <size_t W> void check_all_inputs() {
  for (const algo &a : kAlgos)
    for (const shape &s : kShapes)
      for (size_t n : kSizes) {
        keys_t keys = s.make(n);
        // Narrow records cannot hold the whole key, so it is masked beforehand, to 0xFF for W = 1.
        // The condition also keeps the shift below 32 bits, beyond which it would be undefined.
        if (kKeyBytes<W> < 4)
          for (auto &k : keys) k &= (1u << (8 * kKeyBytes<W>)) - 1;
        auto v = make_recs<W>(keys);
        auto want = v;
        std::stable_sort(want.begin(), want.end(), rec_less<W>);
        size_t calls = 0;
        ASSERT_EQ(run_algo<W>(a, v, &calls), 0) << a.name << " " << s.name << " " << n;
        std::string where = std::string(a.name) + " / " + s.name + " / n=" + std::to_string(n) + " / W=" + std::to_string(W);
        if (a.stable) {
          // Equal keys keep their input order: the same bytes as std::stable_sort.
          for (size_t i = 0; i < n; i++) ASSERT_TRUE(rec_eq(v[i], want[i])) << where << " at " << i;
        } else {
          for (size_t i = 0; i < n; i++) ASSERT_EQ(key_of(v[i]), key_of(want[i])) << where << " at " << i;
          // And nothing lost or duplicated.
          std::sort(v.begin(), v.end(), rec_bytes_less<W>);
          std::sort(want.begin(), want.end(), rec_bytes_less<W>);
          for (size_t i = 0; i < n; i++) ASSERT_TRUE(rec_eq(v[i], want[i])) << where << " permutation at " << i;
        }
      }
}

TEST(Sort, Width1) { check_all_inputs<1>(); }
TEST(Sort, Width2) { check_all_inputs<2>(); }
TEST(Sort, Width3) { check_all_inputs<3>(); }
TEST(Sort, Width4) { check_all_inputs<4>(); }
// From this width on the records carry their position. In narrower ones equal keys mean equal
// bytes, and a broken stability could not be seen.
TEST(Sort, Width8) { check_all_inputs<8>(); }
TEST(Sort, Width12) { check_all_inputs<12>(); }
TEST(Sort, Width16) { check_all_inputs<16>(); }
TEST(Sort, Width40) { check_all_inputs<40>(); }

TEST(Sort, StringPointersMatchStdSort) {
  std::mt19937 g(9);
  std::vector<std::string> texts(5000);
  for (auto &t : texts) {
    // At most 11 letters out of five give empty and repeated texts. Equal texts may end up in
    // either order, so the checks compare contents, not pointers.
    t.resize(g() % 12);
    for (auto &c : t) c = char('a' + g() % 5);
  }
  std::vector<const char *> p;
  for (auto &t : texts) p.push_back(t.c_str());
  auto want = p;
  std::sort(want.begin(), want.end(), [](const char *a, const char *b) { return strcmp(a, b) < 0; });
  auto q = p;
  pl_qsort(q.data(), q.size(), sizeof q[0], cmp_pstr);
  for (size_t i = 0; i < q.size(); i++) ASSERT_STREQ(q[i], want[i]) << i;
  q = p;
  pl_qsort(q.data(), q.size(), sizeof q[0], cmp_pstr_desc);
  // Descending order is the reference read from its end.
  for (size_t i = 0; i < q.size(); i++) ASSERT_STREQ(q[i], want[want.size() - 1 - i]) << i;
  for (int type = 0; type <= 3; type++) {
    q = p;
    // The algorithm takes a comparator with context, so cmp2_call_proc is passed and the real
    // comparator rides along as the context.
    ASSERT_EQ(pl_qsort_r(type, q.data(), q.size(), sizeof q[0], cmp2_call_proc, reinterpret_cast<void *>(cmp_pstr)), 0);
    for (size_t i = 0; i < q.size(); i++) ASSERT_STREQ(q[i], want[i]) << type << " " << i;
  }
}

TEST(Sort, TimsortKeepsEqualRecordsInInputOrder) {
  // Records by a key with many duplicates: the positions of each key's
  // records must come out increasing.
  struct r2 {
    int key;
    int pos;
  };
  for (size_t n : {10u, 31u, 32u, 33u, 500u, 10000u}) {
    std::mt19937 g{uint32_t(n)};
    std::vector<r2> v(n);
    // pos records the input index, so among equal keys it must still be strictly rising after the
    // sort.
    for (size_t i = 0; i < n; i++) v[i] = {int(g() % 10), int(i)};
    auto cmp = [](const void *a, const void *b, void *) {
      int x = static_cast<const r2 *>(a)->key, y = static_cast<const r2 *>(b)->key;
      return (x > y) - (x < y);
    };
    ASSERT_EQ(pl_qsort_r(PL_QSORT_TIMSORT, v.data(), n, sizeof(r2), cmp, nullptr), 0);
    for (size_t i = 1; i < n; i++) {
      ASSERT_LE(v[i - 1].key, v[i].key);
      if (v[i - 1].key == v[i].key) {
        ASSERT_LT(v[i - 1].pos, v[i].pos) << n << " at " << i;
      }
    }
  }
}

TEST(Sort, SpecialisedTimsortsRefuseOtherWidths) {
  int v[4] = {4, 3, 2, 1};
  testing::internal::CaptureStderr();
  // The element width of 4 does not fit this variant, which must return -1. The variant for 4
  // bytes then sorts the same array.
  EXPECT_EQ(pl_timsort_w8(v, 2, 4, rec_cmp<4>, nullptr), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("assert failed"), std::string::npos);
  EXPECT_EQ(pl_timsort_w4(v, 4, 4, rec_cmp<4>, nullptr), 0);
  EXPECT_EQ(v[0], 1);
}

// ---- Scratch memory of the timsort --------------------------------------------

int g_mallocs_left;
// Lets the first g_mallocs_left requests through and refuses the rest. The counter keeps falling
// below zero, so no later request succeeds.
void *countdown_malloc(size_t n) { return g_mallocs_left-- > 0 ? _malloc(n) : nullptr; }

TEST(Sort, TimsortWithoutScratchFailsAndKeepsEveryElement) {
  // 0: the first scratch buffer is refused; 1: a later, larger one is.
  for (int allowed : {0, 1}) {
    keys_t k = random_keys(20000, 0, 11);
    auto v = k;
    g_mallocs_left = allowed;
    pl_malloc_init(countdown_malloc, _realloc, _free);
    int r = pl_qsort_r(PL_QSORT_TIMSORT, v.data(), v.size(), 4, rec_cmp<4>, nullptr);
    // The allocator hooks are global, so the normal ones go back in before anything is checked.
    pl_malloc_init(_malloc, _realloc, _free);
    EXPECT_EQ(r, -1) << allowed;
    // After a failure the order is unspecified, but no element may be missing or doubled. Sorting
    // both sides shows just that.
    std::sort(v.begin(), v.end());
    std::sort(k.begin(), k.end());
    EXPECT_EQ(v, k) << allowed;
  }
  // Short arrays need no scratch at all.
  keys_t k = {5, 3, 9, 1};
  g_mallocs_left = 0;
  pl_malloc_init(countdown_malloc, _realloc, _free);
  int r = pl_qsort_r(PL_QSORT_TIMSORT, k.data(), k.size(), 4, rec_cmp<4>, nullptr);
  pl_malloc_init(_malloc, _realloc, _free);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(k, (keys_t{1, 3, 5, 9}));
}

// ---- Inconsistent comparators ---------------------------------------------

int always_less(const void *, const void *, void *) { return -1; }
// Returns -1, 0 or 1 at random, so even the same pair may get different answers.
int coin(const void *, const void *, void *ctx) {
  auto *g = static_cast<std::mt19937 *>(ctx);
  return int((*g)() % 3) - 1;
}

TEST(Sort, InconsistentComparatorsNeverLoseElements) {
  for (int type = 0; type <= 3; type++)
    for (size_t n : {2u, 9u, 10u, 31u, 32u, 33u, 100u, 1000u, 20000u})
      for (int which = 0; which < 2; which++) {
        keys_t k(n);
        // The odd factor maps different i to different 32-bit values, so a lost or doubled element
        // cannot hide behind an equal one.
        for (size_t i = 0; i < n; i++) k[i] = uint32_t(i * 2654435761u);
        auto v = k;
        std::mt19937 g{uint32_t(n + type)};
        // Cleared first, so that an EINVAL found afterwards comes from this sort.
        errno = 0;
        int r = which == 0 ? pl_qsort_r(type, v.data(), n, 4, always_less, nullptr)
                           : pl_qsort_r(type, v.data(), n, 4, coin, &g);
        if (type == PL_QSORT_TIMSORT) {
          // Timsort may either notice the contradiction or get through without meeting it, so both
          // results are accepted.
          EXPECT_TRUE(r == 0 || r == -1);
          if (r == -1) {
            EXPECT_EQ(errno, EINVAL);
          }
        } else {
          EXPECT_EQ(r, 0);
        }
        std::sort(v.begin(), v.end());
        std::sort(k.begin(), k.end());
        ASSERT_EQ(v, k) << "type " << type << " n " << n << " cmp " << which;
      }
}

// ---- Adversarial input ------------------------------------------------------
// An adaptive adversary (values decided lazily while the sort runs) drives any
// quicksort with a fixed pivot rule to quadratic work and linear depth.

struct adversary {
  // The sort moves item numbers, and this holds the value behind each. An item starts at n,
  // meaning undecided, and gets its final value during the sort.
  std::vector<int> val;
  int gas, solid = 0, candidate = -1;
  int sign;  // -1 mirrors the order, so the other side of each partition grows
  size_t calls = 0;
  adversary(size_t n, int order) : val(n, int(n)), gas(int(n)), sign(order) {}
  static int cmp(const void *a, const void *b, void *ctx) {
    auto *s = static_cast<adversary *>(ctx);
    s->calls++;
    int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    // Two undecided items force a decision: the candidate is fixed if it is x, otherwise y. With
    // items 0 and 1 first, item 1 becomes 0 and item 0 stays open. Fixed values count upwards and
    // stay below n, so no later decision contradicts an answer already given.
    if (s->val[x] == s->gas && s->val[y] == s->gas) s->val[x == s->candidate ? x : y] = s->solid++;
    // Remembers the undecided item just compared, as it is probably the pivot. Fixing it at its
    // next meeting with an undecided item gives it a low value, which makes for a lopsided
    // partition.
    if (s->val[x] == s->gas)
      s->candidate = x;
    else if (s->val[y] == s->gas)
      s->candidate = y;
    return s->sign * ((s->val[x] > s->val[y]) - (s->val[x] < s->val[y]));
  }
};

// Runs f on a thread with a small stack, so deep recursion would crash.
void on_small_stack(const std::function<void()> &f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  auto body = [](void *p) -> void * {
    (*static_cast<const std::function<void()> *>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&t, &attr, body, const_cast<std::function<void()> *>(&f)), 0);
  // Waiting here also keeps f alive for the thread, which only holds a pointer to it.
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(SortAdversary, ThreeWayStaysShallowAndNLogN) {
  const size_t n = 50000;
  for (int order : {1, -1}) {
    adversary adv(n, order);
    std::vector<int> v(n);
    for (size_t i = 0; i < n; i++) v[i] = int(i);
    on_small_stack([&] { pl_qsort_ctx(v.data(), n, sizeof(int), adversary::cmp, &adv); });
    // The array holds item numbers, so the order is checked on the values behind them, with the
    // sign turned for the mirrored round.
    for (size_t i = 1; i < n; i++) ASSERT_LE(order * adv.val[v[i - 1]], order * adv.val[v[i]]) << i;
    // For 50000 elements this is about 4.7 million comparisons, while n * n / 2 would be 1.25
    // billion.
    double bound = 6.0 * n * std::log2(double(n));
    EXPECT_LT(double(adv.calls), bound) << adv.calls;
  }
  adversary adv(n, 1);
  std::vector<int> v(n);
  // Item i starts at place i, so the values read in index order are the very input the sort faced.
  for (size_t i = 0; i < n; i++) v[i] = int(i);
  pl_qsort_ctx(v.data(), n, sizeof(int), adversary::cmp, &adv);
  // The frozen input, sorted again with a plain comparison, replays the same
  // pivot choices.
  std::vector<int> replay(adv.val.begin(), adv.val.end());
  auto want = replay;
  std::sort(want.begin(), want.end());
  on_small_stack([&] { pl_qsort(replay.data(), n, sizeof(int), cmp_pint); });
  EXPECT_EQ(replay, want);
}

TEST(SortAdversary, OtherAlgorithmsStayWithinTheirStack) {
  for (int type : {PL_QSORT_MED3, PL_QSORT_TIMSORT, PL_QSORT_SYSTEM}) {
    // Shorter than above and without a limit on comparisons: only the order, the return value and
    // the stack use are tested here.
    const size_t n = 4000;
    adversary adv(n, 1);
    std::vector<int> v(n);
    for (size_t i = 0; i < n; i++) v[i] = int(i);
    on_small_stack([&] { EXPECT_EQ(pl_qsort_r(type, v.data(), n, sizeof(int), adversary::cmp, &adv), 0); });
    for (size_t i = 1; i < n; i++) ASSERT_LE(adv.val[v[i - 1]], adv.val[v[i]]) << type << " at " << i;
  }
}

TEST(SortDeathTest, UnknownAlgorithmEndsTheProcess) {
  int v[2] = {2, 1};
  // The call runs in a child process, so its exit does not end the test run. 4 is the first number
  // after the valid types 0 to 3.
  EXPECT_EXIT(pl_qsort_r(4, v, 2, sizeof(int), rec_cmp<4>, nullptr), testing::ExitedWithCode(1), "type=4 invalid type");
}

// ---- Order test, duplicate remover, uniqueness test -----------------------

int g_calls;
int counting_pint(const void *a, const void *b) {
  g_calls++;
  return cmp_pint(a, b);
}

TEST(SortHelpers, IsSortedClassifiesAndStopsEarly) {
  struct row {
    std::vector<int> v;
    // 1 means all equal or fewer than two elements, 2 ascending, 3 descending, both with equal
    // neighbours allowed, and 0 no order.
    int want;
    int calls;  // comparisons made, -1 = any
  } rows[] = {
      {{}, 1, 0},          {{5}, 1, 0},         {{3, 3, 3}, 1, 2},    {{1, 1, 2}, 2, 2}, {{1, 2, 2}, 2, 2},
      {{2, 1, 1}, 3, 2},   {{3, 1, 1}, 3, 2},   {{1, 3, 2, 0, 9}, 0, 2}, {{1, 3, 2}, 0, 2},
      {{5, 5, 4, 4, 6}, 0, 4},
  };
  for (auto &r : rows) {
    g_calls = 0;
    EXPECT_EQ(pl_is_sorted(r.v.empty() ? nullptr : r.v.data(), r.v.size(), sizeof(int), counting_pint), r.want);
    // For 1 3 2 0 9 the first pair rises and the second falls, so the answer is known after two
    // comparisons and the rest is not read.
    EXPECT_EQ(g_calls, r.calls) << r.v.size();
  }
}

TEST(SortHelpers, UniqueSwapsDuplicatesBehind) {
  struct row {
    std::vector<int> in;
    size_t kept;
    // For 1 1 2 3 3 the 2 changes places with the second 1, then the first 3 with that same 1,
    // giving 1 2 3 1 3 with three kept.
    std::vector<int> out;  // the whole array afterwards
  } rows[] = {
      {{}, 0, {}},
      {{4}, 1, {4}},
      {{1, 1, 2, 3, 3}, 3, {1, 2, 3, 1, 3}},
      {{5, 7}, 2, {5, 7}},
      {{2, 2, 2, 2}, 1, {2, 2, 2, 2}},
      {{1, 2, 3}, 3, {1, 2, 3}},
  };
  for (auto &r : rows) {
    auto v = r.in;
    EXPECT_EQ(pl_unique(v.empty() ? nullptr : v.data(), v.size(), sizeof(int), cmp_pint), r.kept);
    EXPECT_EQ(v, r.out);
  }
  // A width without a direct swap.
  struct w12 {
    // key must stay the first field, since cmp_pint reads an int at the start of the record.
    int key, a, b;
  } recs[] = {{1, 10, 0}, {1, 11, 0}, {2, 20, 0}, {3, 30, 0}, {3, 31, 0}};
  EXPECT_EQ(pl_unique(recs, 5, sizeof(w12), cmp_pint), 3u);
  // Whole records are swapped: 11, the duplicate of key 1, moves back past 20 and 30, while 31
  // stays at the end.
  int want_a[] = {10, 20, 30, 11, 31};
  for (int i = 0; i < 5; i++) EXPECT_EQ(recs[i].a, want_a[i]) << i;
}

TEST(SortHelpers, IsUniqueLeavesTheArrayAlone) {
  int a[] = {3, 1, 2}, b[] = {3, 1, 3}, c[] = {9};
  EXPECT_EQ(pl_is_unique(a, 3, sizeof(int), cmp_pint), 1);
  // The two 3s are not neighbours, so a repeat must be found in unsorted input too.
  EXPECT_EQ(pl_is_unique(b, 3, sizeof(int), cmp_pint), 0);
  EXPECT_EQ(pl_is_unique(c, 1, sizeof(int), cmp_pint), 1);
  EXPECT_EQ(pl_is_unique(nullptr, 0, sizeof(int), cmp_pint), 1);
  EXPECT_EQ(a[0], 3);
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(b[2], 3);
}

}  // namespace
