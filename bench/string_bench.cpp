// Speed of the string builder against std::string on the same workloads (small appends, single characters,
// formatted appends, a fresh builder per text), with the time ratio of each pair printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "libpal/string/str_bound.h"
#include "libpal/string/str_buf.h"

namespace {

// Pieces of 1 to 40 bytes cut from a fixed text, in a fixed pseudo-random order: log fields and words.
struct Piece {
  const char *p;
  size_t n;
};

const std::vector<Piece> &pieces() {
  static std::string source(4096, 0);
  static std::vector<Piece> list;
  if (list.empty()) {
    uint32_t x = 2463534242u;
    for (auto &c : source) c = (char)('a' + (x = x * 1103515245u + 12345u) % 26);
    for (int i = 0; i < 4096; i++) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      size_t n = 1 + x % 40;
      list.push_back({source.data() + (x >> 8) % (source.size() - n), n});
    }
  }
  return list;
}

constexpr size_t kTextBytes = 1 << 20;  // each iteration builds about 1 MiB

void StrBuf_Append(benchmark::State &st) {
  const auto &ps = pieces();
  str_buf_t *b = str_buf_new();
  size_t total = 0;
  for (auto _ : st) {
    str_buf_clear(b);
    for (size_t i = 0; b->length < kTextBytes; i++) str_buf_append_len(b, ps[i & 4095].p, ps[i & 4095].n);
    total += b->length;
    benchmark::DoNotOptimize(b->text);
  }
  st.SetBytesProcessed((int64_t)total);
  str_buf_free(b);
}

void StdString_Append(benchmark::State &st) {
  const auto &ps = pieces();
  std::string s;
  size_t total = 0;
  for (auto _ : st) {
    s.clear();
    for (size_t i = 0; s.size() < kTextBytes; i++) s.append(ps[i & 4095].p, ps[i & 4095].n);
    total += s.size();
    benchmark::DoNotOptimize(s.data());
  }
  st.SetBytesProcessed((int64_t)total);
}

void StrBuf_AddChr(benchmark::State &st) {
  str_buf_t *b = str_buf_new();
  for (auto _ : st) {
    str_buf_clear(b);
    for (size_t i = 0; i < kTextBytes; i++) str_buf_add_chr(b, (int)('a' + (i & 15)));
    benchmark::DoNotOptimize(b->text);
  }
  st.SetBytesProcessed((int64_t)(st.iterations() * kTextBytes));
  str_buf_free(b);
}

void StdString_AddChr(benchmark::State &st) {
  std::string s;
  for (auto _ : st) {
    s.clear();
    for (size_t i = 0; i < kTextBytes; i++) s.push_back((char)('a' + (i & 15)));
    benchmark::DoNotOptimize(s.data());
  }
  st.SetBytesProcessed((int64_t)(st.iterations() * kTextBytes));
}

// A fresh text per iteration: creation and every growth step are in the measure.
void StrBuf_Fresh64K(benchmark::State &st) {
  const auto &ps = pieces();
  for (auto _ : st) {
    str_buf_t *b = str_buf_new();
    for (size_t i = 0; b->length < 65536; i++) str_buf_append_len(b, ps[i & 4095].p, ps[i & 4095].n);
    benchmark::DoNotOptimize(b->text);
    str_buf_free(b);
  }
}

void StdString_Fresh64K(benchmark::State &st) {
  const auto &ps = pieces();
  for (auto _ : st) {
    std::string s;
    for (size_t i = 0; s.size() < 65536; i++) s.append(ps[i & 4095].p, ps[i & 4095].n);
    benchmark::DoNotOptimize(s.data());
  }
}

// Formatted appends of a short log-like line.
void StrBuf_Printf(benchmark::State &st) {
  str_buf_t *b = str_buf_new();
  for (auto _ : st) {
    str_buf_clear(b);
    for (int i = 0; i < 1000; i++) str_buf_printf(b, "%s:%d %s(): n=%d\n", "file.cpp", i, "func", i * 7);
    benchmark::DoNotOptimize(b->text);
  }
  str_buf_free(b);
}

void StdString_Printf(benchmark::State &st) {
  std::string s;
  for (auto _ : st) {
    s.clear();
    char line[128];
    for (int i = 0; i < 1000; i++) {
      int n = snprintf(line, sizeof line, "%s:%d %s(): n=%d\n", "file.cpp", i, "func", i * 7);
      s.append(line, (size_t)n);
    }
    benchmark::DoNotOptimize(s.data());
  }
}

// Bounded copy of short and long texts, against the unbounded strcpy it replaces.
void Bound_Copy(benchmark::State &st) {
  const auto &ps = pieces();
  std::vector<std::string> texts;
  for (int i = 0; i < 256; i++) texts.emplace_back(ps[i].p, ps[i].n * (i % 8 == 0 ? 40 : 1));
  char buf[4096];
  for (auto _ : st)
    for (const auto &t : texts) {
      str_safecopy(buf, sizeof buf, t.c_str());
      benchmark::DoNotOptimize(buf);
    }
}

void Libc_Copy(benchmark::State &st) {
  const auto &ps = pieces();
  std::vector<std::string> texts;
  for (int i = 0; i < 256; i++) texts.emplace_back(ps[i].p, ps[i].n * (i % 8 == 0 ? 40 : 1));
  char buf[4096];
  for (auto _ : st)
    for (const auto &t : texts) {
      strcpy(buf, t.c_str());
      benchmark::DoNotOptimize(buf);
    }
}

BENCHMARK(StrBuf_Append);
BENCHMARK(StdString_Append);
BENCHMARK(StrBuf_AddChr);
BENCHMARK(StdString_AddChr);
BENCHMARK(StrBuf_Fresh64K);
BENCHMARK(StdString_Fresh64K);
BENCHMARK(StrBuf_Printf);
BENCHMARK(StdString_Printf);
BENCHMARK(Bound_Copy);
BENCHMARK(Libc_Copy);

// Keeps each run's time per iteration so the pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const auto &r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();
  const char *pairs[][2] = {{"StrBuf_Append", "StdString_Append"},
                            {"StrBuf_AddChr", "StdString_AddChr"},
                            {"StrBuf_Fresh64K", "StdString_Fresh64K"},
                            {"StrBuf_Printf", "StdString_Printf"},
                            {"Bound_Copy", "Libc_Copy"}};
  printf("\ntime ratio (below 1.00: ours is faster)\n");
  for (const auto &p : pairs) {
    auto a = rep.times.find(p[0]), b = rep.times.find(p[1]);
    if (a != rep.times.end() && b != rep.times.end() && b->second > 0)
      printf("  %-18s / %-18s = %.2f\n", p[0], p[1], a->second / b->second);
  }
  return 0;
}
