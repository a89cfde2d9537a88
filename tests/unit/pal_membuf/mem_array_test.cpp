// Locked pointer array: pushes with indexes, the unique flag, removals, the
// null slot behind the last element, growth and the locked form.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "libpal/memory/mem_array.h"

namespace {

// Tests a growable array of pointers that can drop duplicates and lock itself. This wrapper sets
// the options, starts the array and releases it at the end of the scope. The tests then push,
// search and remove through the public calls, and read count, capacity and data directly to check
// the layout. The array stores only addresses, so the elements of v serve as distinct pointers and
// their values do not matter.
struct arr {
  explicit arr(uint32_t flags = 0, int lock = 0) {
    // Both options must be in place before mem_array_init; the threaded test, for instance,
    // expects the mutex to exist right after it.
    a.flags = flags;
    a.lock = lock;
    EXPECT_EQ(mem_array_init(&a), 0);
  }
  ~arr() { mem_array_exit(&a); }
  std::vector<void *> items() const { return std::vector<void *>(a.data, a.data + a.count); }
  // The braces zero the whole structure before the constructor body sets the two options.
  mem_array_t a{};
};

int v[64];

TEST(MemArray, InitPushIndexes) {
  arr x;
  EXPECT_EQ(x.a.capacity, 16u);
  EXPECT_EQ(x.a.count, 0u);
  for (int i = 0; i < 5; i++) {
    int idx = -1;
    ASSERT_EQ(mem_array_push_imp(&x.a, &v[i], &idx), 0);
    EXPECT_EQ(idx, i);
  }
  EXPECT_EQ(x.a.data[5], nullptr);
  EXPECT_EQ(mem_array_get(&x.a, 4), &v[4]);
  EXPECT_EQ(mem_array_get(&x.a, 5), nullptr);
  EXPECT_EQ(mem_array_get(&x.a, -1), nullptr);
}

TEST(MemArray, UniqueKeepsOneCopy) {
  arr x(MEM_ARRAY_UNIQUE);
  ASSERT_EQ(mem_array_push(&x.a, &v[1]), 0);
  // The preset 77 shows that a duplicate push reports success yet leaves the index untouched.
  int idx = 77;
  ASSERT_EQ(mem_array_push_imp(&x.a, &v[1], &idx), 0);
  EXPECT_EQ(idx, 77);  // no index for a pointer not added
  EXPECT_EQ(x.a.count, 1u);
  arr plain;
  ASSERT_EQ(mem_array_push(&plain.a, &v[1]), 0);
  ASSERT_EQ(mem_array_push(&plain.a, &v[1]), 0);
  EXPECT_EQ(plain.a.count, 2u);
}

TEST(MemArray, GrowsPastSixteen) {
  arr x;
  for (int i = 0; i < 40; i++) ASSERT_EQ(mem_array_push(&x.a, &v[i]), 0);
  EXPECT_EQ(x.a.count, 40u);
  EXPECT_GE(x.a.capacity, 40u);
  // The bound includes capacity itself, because the storage has one slot more than capacity for
  // the closing null.
  for (uint32_t i = 40; i <= x.a.capacity; i++) EXPECT_EQ(x.a.data[i], nullptr);
  for (int i = 0; i < 40; i++) EXPECT_EQ(mem_array_find(&x.a, &v[i]), i);
}

TEST(MemArray, Removals) {
  arr x;
  for (int i = 0; i < 6; i++) ASSERT_EQ(mem_array_push(&x.a, &v[i]), 0);
  void *out = nullptr;
  ASSERT_EQ(mem_array_remove_at_imp(&x.a, 1, &out), 0);
  EXPECT_EQ(out, &v[1]);
  // Five elements are left after the first removal, so index 5 is now just past the end.
  EXPECT_EQ(mem_array_remove_at_imp(&x.a, 5, &out), -1);
  EXPECT_EQ(mem_array_remove_at(&x.a, -1), -1);
  // v[4] has moved from index 4 to 3, and the result is the index where it was found.
  EXPECT_EQ(mem_array_remove(&x.a, &v[4]), 3);
  EXPECT_EQ(mem_array_remove(&x.a, &v[4]), -1);
  EXPECT_EQ(x.items(), (std::vector<void *>{&v[0], &v[2], &v[3], &v[5]}));
  ASSERT_EQ(mem_array_remove_head(&x.a, 2), 0);
  EXPECT_EQ(x.items(), (std::vector<void *>{&v[3], &v[5]}));
  // A number larger than the two remaining elements empties the array and is not an error.
  ASSERT_EQ(mem_array_remove_head(&x.a, 10), 0);
  EXPECT_EQ(x.a.count, 0u);
  EXPECT_EQ(x.a.data[0], nullptr);
}

TEST(MemArray, SetReserveClearReset) {
  arr x;
  ASSERT_EQ(mem_array_push(&x.a, &v[0]), 0);
  EXPECT_EQ(mem_array_set(&x.a, 0, &v[9]), 0);
  EXPECT_EQ(mem_array_set(&x.a, 1, &v[9]), -1);
  EXPECT_EQ(mem_array_get(&x.a, 0), &v[9]);
  ASSERT_EQ(mem_array_reserve(&x.a, 100), 0);
  EXPECT_EQ(x.a.capacity, 100u);
  EXPECT_EQ(mem_array_get(&x.a, 0), &v[9]);
  // Growing must null every unused slot, not only the one behind the last element.
  for (uint32_t i = 1; i <= 100; i++) EXPECT_EQ(x.a.data[i], nullptr);
  ASSERT_EQ(mem_array_clear(&x.a), 0);
  EXPECT_EQ(x.a.count, 0u);
  EXPECT_EQ(x.a.data[0], nullptr);
  ASSERT_EQ(mem_array_push(&x.a, &v[2]), 0);
  ASSERT_EQ(mem_array_reset(&x.a), 0);
  EXPECT_EQ(x.a.count, 0u);
  // A reset also gives up the reserved 100 slots and returns to the starting capacity.
  EXPECT_EQ(x.a.capacity, 16u);
}

TEST(MemArray, LockedUniqueUnderThreads) {
  arr x(MEM_ARRAY_UNIQUE, 1);
  ASSERT_NE(x.a.mutex, nullptr);
  std::vector<std::thread> ts;
  for (int k = 0; k < 4; k++)
    ts.emplace_back([&x] {
      // The four threads make 64000 pushes of the same 32 pointers. The search for a duplicate and
      // the insertion must happen under one lock, or two threads could both miss a pointer and add
      // it twice.
      for (int r = 0; r < 500; r++)
        for (int i = 0; i < 32; i++) ASSERT_EQ(mem_array_push(&x.a, &v[i]), 0);
    });
  for (auto &t : ts) t.join();
  EXPECT_EQ(x.a.count, 32u);  // each pointer once, whatever the interleaving
}

}  // namespace
