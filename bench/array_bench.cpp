// Micro-benchmarks of the typed arrays' sort and binary search and of the generic sorts against
// std::sort, std::stable_sort and std::lower_bound, with the time ratio of each pair printed after the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "libpal/utils/array.h"
#include "libpal/utils/sort.h"

namespace {

constexpr size_t kCount = 1 << 20;   // elements per sort
constexpr size_t kTexts = 1 << 17;   // strings per string sort
constexpr size_t kQueries = 1 << 12; // lookups per search iteration

const std::vector<int> &random_ints() {
  static std::vector<int> v = [] {
    std::mt19937 g(42);
    std::vector<int> r(kCount);
    for (auto &x : r) x = int(g());
    return r;
  }();
  return v;
}

const std::vector<std::string> &random_texts() {
  static std::vector<std::string> v = [] {
    std::mt19937 g(7);
    std::vector<std::string> r(kTexts);
    for (auto &t : r) {
      t.resize(8 + g() % 24);
      for (auto &c : t) c = char('a' + g() % 26);
    }
    return r;
  }();
  return v;
}

// Every sort iteration starts from the same unsorted copy; the copy is part
// of both sides of each pair.
void ArrayInt_Sort(benchmark::State &st) {
  const auto &src = random_ints();
  array_t *a = array_int_new(kCount);
  for (auto _ : st) {
    memcpy(a->data, src.data(), kCount * sizeof(int));
    a->count = kCount;
    array_int_sort(a, 0);
    benchmark::DoNotOptimize(a->data);
  }
  array_int_free(a);
  st.SetItemsProcessed(int64_t(st.iterations() * kCount));
}

// Sorts a fresh copy of src each iteration with sort(data, count).
template <class T, class Sort> void sort_copies(benchmark::State &st, const std::vector<T> &src, Sort sort) {
  std::vector<T> v(src.size());
  for (auto _ : st) {
    memcpy(v.data(), src.data(), src.size() * sizeof(T));
    sort(v.data(), v.size());
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations() * src.size()));
}

void Std_SortInt(benchmark::State &st) {
  sort_copies(st, random_ints(), [](int *p, size_t n) { std::sort(p, p + n); });
}

// The generic entry with a comparator called through a pointer.
void PlQsort_Int(benchmark::State &st) {
  sort_copies(st, random_ints(), [](int *p, size_t n) { pl_qsort(p, n, sizeof(int), cmp_pint); });
}

int int_ctx_cmp(const void *a, const void *b, void *) { return cmp_pint(a, b); }

void Timsort_Int(benchmark::State &st) {
  sort_copies(st, random_ints(),
              [](int *p, size_t n) { pl_qsort_r(PL_QSORT_TIMSORT, p, n, sizeof(int), int_ctx_cmp, nullptr); });
}

void Std_StableSortInt(benchmark::State &st) {
  sort_copies(st, random_ints(), [](int *p, size_t n) { std::stable_sort(p, p + n); });
}

// Lines as the sort applet holds them: pointers to texts, compared by strcmp.
const std::vector<const char *> &text_pointers() {
  static std::vector<const char *> v = [] {
    std::vector<const char *> r;
    for (const auto &t : random_texts()) r.push_back(t.c_str());
    return r;
  }();
  return v;
}

void PlQsort_Str(benchmark::State &st) {
  sort_copies(st, text_pointers(), [](const char **p, size_t n) { pl_qsort(p, n, sizeof(char *), cmp_pstr); });
}

void Std_SortStr(benchmark::State &st) {
  sort_copies(st, text_pointers(), [](const char **p, size_t n) {
    std::sort(p, p + n, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
  });
}

struct search_data {
  std::vector<int> sorted;
  std::vector<int> keys;  // half present, half most likely absent
};

const search_data &searches() {
  static search_data d = [] {
    search_data s;
    s.sorted = random_ints();
    std::sort(s.sorted.begin(), s.sorted.end());
    std::mt19937 g(3);
    for (size_t i = 0; i < kQueries; i++) s.keys.push_back(i % 2 ? s.sorted[g() % kCount] : int(g()));
    return s;
  }();
  return d;
}

void ArrayInt_Bsearch(benchmark::State &st) {
  const auto &d = searches();
  array_t *a = array_int_new(kCount);
  memcpy(a->data, d.sorted.data(), kCount * sizeof(int));
  a->count = kCount;
  for (auto _ : st) {
    long found = 0;
    for (int k : d.keys) found += array_int_bsearch(a, k) >= 0;
    benchmark::DoNotOptimize(found);
  }
  array_int_free(a);
  st.SetItemsProcessed(int64_t(st.iterations() * kQueries));
}

void Std_LowerBound(benchmark::State &st) {
  const auto &d = searches();
  for (auto _ : st) {
    long found = 0;
    for (int k : d.keys) {
      auto it = std::lower_bound(d.sorted.begin(), d.sorted.end(), k);
      found += it != d.sorted.end() && *it == k;
    }
    benchmark::DoNotOptimize(found);
  }
  st.SetItemsProcessed(int64_t(st.iterations() * kQueries));
}

BENCHMARK(ArrayInt_Sort)->Unit(benchmark::kMillisecond);
BENCHMARK(Std_SortInt)->Unit(benchmark::kMillisecond);
BENCHMARK(PlQsort_Int)->Unit(benchmark::kMillisecond);
BENCHMARK(Timsort_Int)->Unit(benchmark::kMillisecond);
BENCHMARK(Std_StableSortInt)->Unit(benchmark::kMillisecond);
BENCHMARK(PlQsort_Str)->Unit(benchmark::kMillisecond);
BENCHMARK(Std_SortStr)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayInt_Bsearch);
BENCHMARK(Std_LowerBound);

}  // namespace

int main(int argc, char **argv) {
  return bench::ratio_main(argc, argv,
                           {{"ArrayInt_Sort", "Std_SortInt"},
                            {"PlQsort_Int", "Std_SortInt"},
                            {"Timsort_Int", "Std_StableSortInt"},
                            {"PlQsort_Str", "Std_SortStr"},
                            {"ArrayInt_Bsearch", "Std_LowerBound"}},
                           "ours");
}
