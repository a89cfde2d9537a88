// Slot table: first-fit reuse of emptied slots, the high-water count,
// doubling growth, lookups and the locked form under several threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "libpal/memory/mem_slot.h"

namespace {

// Exercises a table of pointers whose indexes stay stable while entries come and go. The wrapper
// sets the lock flag before initialising the table, since the flag decides whether a mutex exists,
// and its destructor tears the table down. Tests read count and capacity directly: count is the
// high-water mark of used slots and does not drop on deletion, while capacity is the size of the
// slot array.
struct table {
  explicit table(int lock = 0) {
    t.lock = lock;
    EXPECT_EQ(mem_slot_init(&t), 0);
  }
  ~table() { mem_slot_exit(&t); }
  mem_slot_t t{};
};

// Only the addresses of these cells matter; they serve as distinct non-null pointers.
int v[64];

TEST(MemSlot, InitIsEmpty) {
  table x;
  EXPECT_EQ(x.t.count, 0);
  EXPECT_EQ(x.t.capacity, 16);
  for (int i = 0; i < 16; i++) EXPECT_EQ(x.t.slots[i], nullptr);
  EXPECT_EQ(mem_slot_get(&x.t, 0), nullptr);
  EXPECT_EQ(mem_slot_find(&x.t, &v[0]), -1);
}

TEST(MemSlot, DeletedSlotIsReused) {
  table x;
  for (int i = 0; i < 3; i++) {
    int idx = -1;
    ASSERT_EQ(mem_slot_add(&x.t, &v[i], &idx), 0);
    EXPECT_EQ(idx, i);
  }
  void *out = nullptr;
  ASSERT_EQ(mem_slot_del(&x.t, 1, &out), 0);
  EXPECT_EQ(out, &v[1]);
  EXPECT_EQ(mem_slot_get(&x.t, 1), nullptr);
  EXPECT_EQ(mem_slot_get(&x.t, 2), &v[2]);  // others never move
  int idx = -1;
  // The search starts from the front, so the hole at 1 is taken before the unused slot 3, and
  // count stays at 3.
  ASSERT_EQ(mem_slot_add(&x.t, &v[9], &idx), 0);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(x.t.count, 3);
}

TEST(MemSlot, SeventeenthDoubles) {
  table x;
  for (int i = 0; i < 16; i++) ASSERT_EQ(mem_slot_push(&x.t, &v[i]), 0);
  EXPECT_EQ(x.t.capacity, 16);
  int idx = -1;
  ASSERT_EQ(mem_slot_add(&x.t, &v[16], &idx), 0);
  EXPECT_EQ(idx, 16);
  EXPECT_EQ(x.t.capacity, 32);
  EXPECT_EQ(x.t.count, 17);
  // Index 20 is inside the capacity of 32 but past the count of 17, and reads as empty.
  EXPECT_EQ(mem_slot_get(&x.t, 20), nullptr);
  for (int i = 17; i < 32; i++) EXPECT_EQ(x.t.slots[i], nullptr);
  for (int i = 0; i < 17; i++) EXPECT_EQ(mem_slot_get(&x.t, i), &v[i]);
}

TEST(MemSlot, OutOfRangeIndexes) {
  table x;
  ASSERT_EQ(mem_slot_push(&x.t, &v[0]), 0);
  struct row {
    int index, del, set;
  } rows[] = {{-1, -1, -1}, {1, -1, -1}, {15, -1, -1}, {1000, -1, -1}, {0, 0, 0}};
  for (const row &r : rows) {
    EXPECT_EQ(mem_slot_set(&x.t, r.index, &v[5]), r.set) << r.index;
    EXPECT_EQ(mem_slot_del2(&x.t, r.index), r.del) << r.index;
    // The delete above has emptied row 0 as well, so null is right for every row.
    EXPECT_EQ(mem_slot_get(&x.t, r.index), nullptr) << r.index;
  }
}

TEST(MemSlot, FindSetDelValue) {
  table x;
  for (int i = 0; i < 4; i++) ASSERT_EQ(mem_slot_push(&x.t, &v[i]), 0);
  EXPECT_EQ(mem_slot_find(&x.t, &v[2]), 2);
  ASSERT_EQ(mem_slot_set(&x.t, 2, &v[7]), 0);
  EXPECT_EQ(mem_slot_find(&x.t, &v[2]), -1);
  EXPECT_EQ(mem_slot_find(&x.t, &v[7]), 2);
  EXPECT_EQ(mem_slot_del_value(&x.t, &v[7]), 0);
  EXPECT_EQ(mem_slot_del_value(&x.t, &v[7]), -1);
  EXPECT_EQ(mem_slot_get(&x.t, 2), nullptr);
  // Removing an entry leaves a hole at 2 and does not lower the count.
  EXPECT_EQ(x.t.count, 4);
}

TEST(MemSlot, ReserveGrowsWithEmptySlots) {
  table x;
  ASSERT_EQ(mem_slot_push(&x.t, &v[0]), 0);
  ASSERT_EQ(mem_slot_reserve(&x.t, 8), 0);
  EXPECT_EQ(x.t.capacity, 16);
  ASSERT_EQ(mem_slot_reserve(&x.t, 100), 0);
  // An explicit reservation takes the size asked for, 100, where doubling from 16 would have
  // reached 128.
  EXPECT_EQ(x.t.capacity, 100);
  EXPECT_EQ(mem_slot_get(&x.t, 0), &v[0]);
  for (int i = 1; i < 100; i++) EXPECT_EQ(x.t.slots[i], nullptr);
}

TEST(MemSlot, NullIsRefused) {
  table x;
  EXPECT_EQ(mem_slot_push(&x.t, nullptr), -1);
  EXPECT_EQ(x.t.count, 0);
}

TEST(MemSlot, ExitEmptiesAndInitAgain) {
  table x;
  ASSERT_EQ(mem_slot_push(&x.t, &v[0]), 0);
  mem_slot_exit(&x.t);
  EXPECT_EQ(x.t.count, 0);
  EXPECT_EQ(x.t.slots, nullptr);
  // Initialising again also gives the destructor a live table to tear down.
  ASSERT_EQ(mem_slot_init(&x.t), 0);
  EXPECT_EQ(mem_slot_get(&x.t, 0), nullptr);
}

TEST(MemSlot, LockedTableUnderThreads) {
  table x(1);
  ASSERT_NE(x.t.mutex, nullptr);
  constexpr int kThreads = 4, kRounds = 2000;
  // Each thread stores its own address, so a pointer from another thread would show up in the
  // comparison after the delete.
  static int cells[kThreads];
  std::vector<std::thread> ts;
  for (int k = 0; k < kThreads; k++)
    ts.emplace_back([&x, k] {
      for (int r = 0; r < kRounds; r++) {
        int idx = -1;
        // A failed ASSERT here returns from the lambda only, ending this thread's rounds while the
        // others go on.
        ASSERT_EQ(mem_slot_add(&x.t, &cells[k], &idx), 0);
        void *out = nullptr;
        ASSERT_EQ(mem_slot_del(&x.t, idx, &out), 0);
        ASSERT_EQ(out, &cells[k]);  // nobody else took this slot meanwhile
      }
    });
  for (auto &t : ts) t.join();
  // A thread holds at most one slot at a time, so first-fit never needs more than four.
  EXPECT_LE(x.t.count, kThreads);
  for (int i = 0; i < x.t.count; i++) EXPECT_EQ(x.t.slots[i], nullptr);
}

}  // namespace
