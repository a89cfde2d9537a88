// The dictionary: hash values, slot placement and reuse, growth, comments,
// section removal and rename, and the print form.
#include "libconf/ini/dictionary.h"

#include <gtest/gtest.h>

#include <string>

#include "conf_test_util.h"

namespace {

using conftest::Capture;

// Owns one dictionary for a test. The destructor frees it on each way out, including the early
// return a failing ASSERT makes.
struct DictPtr {
  dictionary *d = dictionary_create(0);
  ~DictPtr() { dictionary_free(d); }
};

// The find result is the slot index itself, so tests use it to check where an entry was placed; an
// absent key gives -1.
int SlotOf(const dictionary *d, const char *key) { return dictionary_find(d, key); }

TEST(Dictionary, HashIsOneAtATimeOverSignedBytes) {
  struct {
    const char *key;
    uint32_t hash;
  } rows[] = {
      {"", 0},
      {"a", 0xca2e9442u},
      {"net\tport", 0x1a7ec4bfu},
      {"log", 0x487114edu},
      {"\xc3\xa9t\xc3\xa9", 0x7fcb4b35u},  // bytes above 0x7f count as negative
  };
  for (auto &r : rows) EXPECT_EQ(dictionary_key_hash(r.key), r.hash) << r.key;
  // A null key hashes to 0, the same as the empty key in the first row.
  EXPECT_EQ(dictionary_key_hash(nullptr), 0u);
}

TEST(Dictionary, CreateHasAtLeast128Slots) {
  // Requests up to 128 end at the minimum of 128 slots. A larger one such as 300 below is kept
  // exactly, not rounded up to a power of two.
  for (int asked : {0, 5, 128}) {
    dictionary *d = dictionary_create(asked);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->size, 128);
    EXPECT_EQ(d->n, 0);
    dictionary_free(d);
  }
  dictionary *d = dictionary_create(300);
  EXPECT_EQ(d->size, 300);
  dictionary_free(d);
}

TEST(Dictionary, SetLookupAndNullArguments) {
  DictPtr p;
  EXPECT_EQ(dictionary_set2(nullptr, "k", "v", nullptr), -1);
  EXPECT_EQ(dictionary_set2(p.d, nullptr, "v", nullptr), -1);
  // A null value is accepted and makes a section entry; only a null dictionary or a null key is
  // refused.
  EXPECT_EQ(dictionary_set_value(p.d, "sec", nullptr), 0);
  EXPECT_EQ(dictionary_set_value(p.d, "sec\tk", "v"), 0);
  EXPECT_STREQ(dictionary_lookup(p.d, "sec\tk", "def"), "v");
  EXPECT_STREQ(dictionary_lookup(p.d, "sec\tzz", "def"), "def");
  // A section entry holds no value: its lookup gives the default.
  EXPECT_STREQ(dictionary_lookup(p.d, "sec", "def"), "def");
  // The refused calls above used up no slot, so the first entry stored is in slot 0.
  EXPECT_EQ(dictionary_find(p.d, "sec"), 0);
  EXPECT_EQ(p.d->n, 2);
}

TEST(Dictionary, ExistingKeyKeepsItsComment) {
  DictPtr p;
  ASSERT_EQ(dictionary_set2(p.d, "k", "1", "# first\n"), 0);
  // Setting an existing key still returns 0 and replaces the value, but the new comment is dropped
  // and the used count stays at 1.
  ASSERT_EQ(dictionary_set2(p.d, "k", "2", "# second\n"), 0);
  EXPECT_STREQ(dictionary_lookup(p.d, "k", nullptr), "2");
  EXPECT_STREQ(dictionary_get_comment(p.d, "k"), "# first\n");
  EXPECT_EQ(p.d->n, 1);
  EXPECT_EQ(dictionary_get_comment(p.d, "absent"), nullptr);
}

TEST(Dictionary, NewKeysTakeTheFirstFreeSlotFromTheUsedCount) {
  DictPtr p;
  for (const char *k : {"a", "b", "c"}) dictionary_set_value(p.d, k, "1");
  // Removing the last key frees the slot at the used count: it is reused.
  ASSERT_EQ(dictionary_remove(p.d, "c"), 0);
  dictionary_set_value(p.d, "d", "1");
  EXPECT_EQ(SlotOf(p.d, "d"), 2);
  // Removing an earlier key leaves a hole below the used count: not reused.
  ASSERT_EQ(dictionary_remove(p.d, "a"), 0);
  dictionary_set_value(p.d, "e", "1");
  // After the removal of "a" the used count is 2, but slot 2 holds "d", so the search moves on to
  // slot 3 and passes over the hole at slot 0.
  EXPECT_EQ(SlotOf(p.d, "e"), 3);
  EXPECT_EQ(dictionary_remove(p.d, "a"), -1);
}

TEST(Dictionary, PlacementWrapsToTheStart) {
  DictPtr p;
  char key[16];
  // 128 keys fill the table exactly. It must not grow yet, or the wrap below would not be reached.
  for (int i = 0; i < 128; i++) {
    snprintf(key, sizeof key, "k%d", i);
    ASSERT_EQ(dictionary_set_value(p.d, key, "v"), 0);
  }
  ASSERT_EQ(p.d->size, 128);
  // This leaves 127 used entries, so the next search starts at slot 127. "k127" is there, and the
  // search wraps to slot 0, the only free one.
  ASSERT_EQ(dictionary_remove(p.d, "k0"), 0);
  ASSERT_EQ(dictionary_set_value(p.d, "new", "v"), 0);
  EXPECT_EQ(SlotOf(p.d, "new"), 0);
  EXPECT_EQ(p.d->size, 128);
}

TEST(Dictionary, GrowsByDoublingAndKeepsEveryEntry) {
  DictPtr p;
  char key[16], val[16];
  // 600 entries need three doublings from the default size: 128, 256, 512, 1024.
  for (int i = 0; i < 600; i++) {
    snprintf(key, sizeof key, "s\tk%d", i);
    snprintf(val, sizeof val, "%d", i);
    ASSERT_EQ(dictionary_set2(p.d, key, val, i % 2 ? "# odd\n" : nullptr), 0);
  }
  EXPECT_EQ(p.d->size, 1024);
  EXPECT_EQ(p.d->n, 600);
  for (int i = 0; i < 600; i++) {
    snprintf(key, sizeof key, "s\tk%d", i);
    snprintf(val, sizeof val, "%d", i);
    EXPECT_STREQ(dictionary_lookup(p.d, key, nullptr), val);
    // Growing must not move entries: the keys went in without holes, so key i is still in slot i.
    EXPECT_EQ(SlotOf(p.d, key), i);
    EXPECT_EQ(dictionary_get_comment(p.d, key) != nullptr, i % 2 == 1);
  }
}

TEST(Dictionary, UnsetSectionRemovesItsEntryAndKeysOnly) {
  DictPtr p;
  // The names test the section boundary: "ab" begins with "a" but is another section, and "\tz"
  // belongs to the empty section. Removing "a" takes "a", "a\tx" and "a\ty", which leaves three of
  // the six.
  for (const char *k : {"a", "a\tx", "a\ty", "ab", "ab\tx", "\tz"}) dictionary_set_value(p.d, k, "1");
  EXPECT_EQ(dictionary_unset_sec(p.d, "a"), 0);
  EXPECT_EQ(p.d->n, 3);
  EXPECT_EQ(dictionary_find(p.d, "a\tx"), -1);
  EXPECT_GE(dictionary_find(p.d, "ab\tx"), 0);
  EXPECT_EQ(dictionary_unset_sec(p.d, "a"), -2);
  EXPECT_EQ(dictionary_unset_sec(p.d, "none"), -2);
}

TEST(Dictionary, SectionRename) {
  DictPtr p;
  for (const char *k : {"a", "a\tx", "ab", "ab\ty", "b"}) dictionary_set_value(p.d, k, "1");
  // Gives this key a value of its own, so the lookup after the rename proves that the value moved
  // with the key.
  dictionary_set_value(p.d, "a\tx", "vx");
  {
    LogHook log;
    // A rename onto an existing section is refused with -1 and not merged. Section "a" is left in
    // place, as the successful rename to "c" below relies on it.
    EXPECT_EQ(dictionary_secrename(p.d, "a", "b"), -1);
    EXPECT_TRUE(log.Has(3, "conf", "nsec=b exist error\n"));
  }
  EXPECT_EQ(dictionary_secrename(p.d, "none", "c"), -2);
  EXPECT_EQ(dictionary_secrename(p.d, "a", "c"), 0);
  EXPECT_STREQ(dictionary_lookup(p.d, "c\tx", nullptr), "vx");
  EXPECT_GE(dictionary_find(p.d, "c"), 0);
  EXPECT_EQ(dictionary_find(p.d, "a"), -1);
  EXPECT_GE(dictionary_find(p.d, "ab\ty"), 0);  // only the whole section name matches
  EXPECT_EQ(SlotOf(p.d, "c"), 0);               // renamed entries keep their slots
}

TEST(Dictionary, PrintForm) {
  DictPtr p;
  EXPECT_EQ(Capture([&](qxfile_t *f) { dictionary_print(p.d, f); }), "empty dictionary\n");
  dictionary_set_value(p.d, "net", nullptr);
  dictionary_set_value(p.d, "net\tport", "80");
  // Keys are right-aligned in 20 columns, with the tab inside a key counted as one character:
  // "net" gets 17 leading blanks, "net\tport" gets 12. A null value prints as [UNDEF].
  EXPECT_EQ(Capture([&](qxfile_t *f) { dictionary_print(p.d, f); }),
            "                 net\t[UNDEF]\n            net\tport\t[80]\n");
}

TEST(Dictionary, TailIsACopy) {
  DictPtr p;
  std::string t = "# end\n";
  ASSERT_EQ(dictionary_set_tail(p.d, t.c_str()), 0);
  // Changes the caller's buffer after the call; a dictionary that kept only the pointer would now
  // show "X end".
  t[0] = 'X';
  EXPECT_STREQ(p.d->tail, "# end\n");
  // A null tail is valid and clears the stored one.
  ASSERT_EQ(dictionary_set_tail(p.d, nullptr), 0);
  EXPECT_EQ(p.d->tail, nullptr);
}

}  // namespace
