// sort's ordering: the sort of the line records gives the order that the
// system library's qsort gives with the same comparison, for every option
// set, size and input shape (equal, sorted, reversed, random with ties).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "applets/coreutils/sort_int.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

class SortEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qxfile_init();
    applets_init();
  }
  void TearDown() override { applets_exit(); }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new SortEnvironment);

struct Options {
  const char *name;
  uint32_t global;
  char sep;
  std::vector<const char *> keys;
};

// One run: the lines of text read, keyed and ordered; the lines come back
// in their final order, with their input positions.
struct SortRun {
  explicit SortRun(const std::string &text, const Options &o, bool bytes = true) : in('\n') {
    qxfile_t *f = qx_fopen_drv_id(QX_DRV_MEM, text.c_str(), "rb", 32);
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(in.read(f));
    qx_fclose(f);
    for (const char *k : o.keys) {
      keys.emplace_back();
      sort_parse_key(k, &keys.back());
    }
    if (keys.empty()) keys.push_back(sort_key_t{nullptr, 1, 0, 0, 0, 0});
    for (size_t i = 0; i + 1 < keys.size(); i++) keys[i].next = &keys[i + 1];
    c.global = (o.global & SORT_B) ? o.global | SORT_BB : o.global;
    c.sep = o.sep;
    c.c_collate = bytes;
    sort_value_setup();
    sort_ctx_keys(c, keys.data());
    recs = sort_make_recs(c, in);
  }
  std::vector<std::pair<std::string, uint32_t>> Lines() const {
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const auto &r : recs) {
      if (c.lines.empty())
        out.emplace_back(std::string((const char *)(uintptr_t)r.q, r.len), r.idx);
      else
        out.emplace_back(std::string(c.lines[r.idx].text, c.lines[r.idx].len), r.idx);
    }
    return out;
  }
  sort_input in;
  std::vector<sort_key_t> keys;
  sort_ctx_t c;
  std::vector<sort_rec_t> recs;
};

int QsortCompare(const void *a, const void *b, void *ctx) {
  return sort_compare(*static_cast<const sort_ctx_t *>(ctx), *static_cast<const sort_rec_t *>(a),
                      *static_cast<const sort_rec_t *>(b));
}

// The system library's sort of the records (it wants a real array).
void Qsort(SortRun &r) {
  if (r.recs.size() > 1) qsort_r(r.recs.data(), r.recs.size(), sizeof(sort_rec_t), QsortCompare, &r.c);
}

const Options kOptions[] = {
    {"whole line", 0, 0, {}},
    {"-r", SORT_R, 0, {}},
    {"-f", SORT_F, 0, {}},
    {"-s -k1,1", SORT_S, 0, {"1,1"}},
    {"-s -r -k2,2", SORT_S | SORT_R, 0, {"2,2"}},
    {"-k2,2n", 0, 0, {"2,2n"}},
    {"-n -k2", SORT_N, 0, {"2"}},
    {"-t, -k3,3 -k1,1r", 0, ',', {"3,3", "1,1r"}},
    {"-b -k2", SORT_B, 0, {"2"}},
    {"-g -k3,3", SORT_G, 0, {"3,3"}},
    {"-h -k4,4", SORT_H, 0, {"4,4"}},
    {"-M -k5,5", SORT_MON, 0, {"5,5"}},
    {"-d -k1.2,1.3", SORT_D, 0, {"1.2,1.3"}},
    {"-s -k2,2n -k1,1", SORT_S, 0, {"2,2n", "1,1"}},
};

// Lines of five fields with few distinct values each, so that keys tie.
std::vector<std::string> RandomLines(size_t n, unsigned seed) {
  std::mt19937 rnd(seed);
  const char *words[] = {"a", "b", "B", "ab", "a-b", " c", "zz", ""};
  const char *nums[] = {"1", "-2", "10", "1.5", "0", "x", "nan", "3e1"};
  const char *human[] = {"1K", "2M", "3", "1k", "0.5G", "7"};
  const char *months[] = {"jan", "Feb", "mar", "xyz", " dec"};
  std::vector<std::string> v;
  for (size_t i = 0; i < n; i++) {
    std::string s = words[rnd() % 8];
    s += std::string(" ") + nums[rnd() % 8] + "," + words[rnd() % 8] + " " + nums[rnd() % 8] + " " +
         human[rnd() % 6] + " " + months[rnd() % 5];
    v.push_back(s);
  }
  return v;
}

std::string Join(const std::vector<std::string> &lines) {
  std::string t;
  for (auto &l : lines) t += l + "\n";
  return t;
}

void ExpectSameAsQsort(const std::string &text, const Options &o, const char *shape) {
  SortRun mine(text, o), ref(text, o);
  sort_records(mine.c, mine.recs);
  Qsort(ref);
  auto a = mine.Lines(), b = ref.Lines();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    ASSERT_EQ(a[i].first, b[i].first) << o.name << ", " << shape << ", " << a.size() << " lines, at " << i;
    // With -s equal keys keep their input order: the positions match too.
    if (o.global & SORT_S) {
      ASSERT_EQ(a[i].second, b[i].second) << o.name << ", " << shape << " at " << i;
    }
  }
}

TEST(SortOrder, SameAsQsortForEverySizeAndShape) {
  for (const Options &o : kOptions) {
    for (size_t n : {0, 1, 2, 9, 10, 31, 32, 33, 1000, 10000}) {
      std::vector<std::string> lines = RandomLines(n, (unsigned)n);
      ExpectSameAsQsort(Join(lines), o, "random");
      ExpectSameAsQsort(Join(std::vector<std::string>(n, "same 1,x 2 3K jan")), o, "all equal");
      // Sorted and reversed by this option set's own order.
      SortRun r(Join(lines), o);
      Qsort(r);
      std::vector<std::string> sorted;
      for (auto &l : r.Lines()) sorted.push_back(l.first);
      ExpectSameAsQsort(Join(sorted), o, "sorted");
      std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
      ExpectSameAsQsort(Join(reversed), o, "reversed");
    }
  }
}

// The locale's collation (strcoll over NUL-terminated key texts) gives the
// byte order in the C locale, for keys that are slices, copies or lines.
TEST(SortOrder, CollationPathMatchesBytesInTheCLocale) {
  std::string text = Join(RandomLines(3000, 99));
  for (const Options &o : kOptions) {
    SortRun bytes(text, o, true), coll(text, o, false);
    sort_records(bytes.c, bytes.recs);
    sort_records(coll.c, coll.recs);
    auto a = bytes.Lines(), b = coll.Lines();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) ASSERT_EQ(a[i].first, b[i].first) << o.name << " at " << i;
  }
}

TEST(SortOrder, UnknownSortTypeIsNoticedOnlyWhenCompared) {
  Options v{"-V", SORT_V, 0, {}};
  SortRun one("a\n", v);
  sort_records(one.c, one.recs);
  EXPECT_FALSE(one.c.bad);
  SortRun two("b\na\n", v);
  sort_records(two.c, two.recs);
  EXPECT_TRUE(two.c.bad);
}

TEST(SortOrder, UniqueKeepsTheFirstOfEqualKeys) {
  Options o{"-k1,1", 0, 0, {"1,1"}};
  SortRun r("b 2\na 2\nb 1\na 1\nc 0\n", o);
  sort_records(r.c, r.recs);
  size_t n = sort_unique(r.c, r.recs);
  r.recs.resize(n);
  auto lines = r.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].first, "a 1");
  EXPECT_EQ(lines[1].first, "b 1");
  EXPECT_EQ(lines[2].first, "c 0");
}

}  // namespace
