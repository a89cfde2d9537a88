// Speed of the string builder against std::string on the same workloads (small appends, single characters,
// formatted appends, a fresh builder per text), with the time ratio of each pair printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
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

// Bounded copy of short and long texts, against the unbounded strcpy it
// replaces: 256 texts, every eighth one 40 times longer.
template <class Copy> void copy_texts(benchmark::State &st, Copy copy) {
  const auto &ps = pieces();
  std::vector<std::string> texts;
  for (int i = 0; i < 256; i++) texts.emplace_back(ps[i].p, ps[i].n * (i % 8 == 0 ? 40 : 1));
  char buf[4096];
  for (auto _ : st)
    for (const auto &t : texts) {
      copy(buf, sizeof buf, t.c_str());
      benchmark::DoNotOptimize(buf);
    }
}

void Bound_Copy(benchmark::State &st) {
  copy_texts(st, [](char *buf, size_t size, const char *t) { str_safecopy(buf, size, t); });
}

void Libc_Copy(benchmark::State &st) {
  copy_texts(st, [](char *buf, size_t, const char *t) { strcpy(buf, t); });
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

}  // namespace

int main(int argc, char **argv) {
  return bench::ratio_main(argc, argv,
                           {{"StrBuf_Append", "StdString_Append"},
                            {"StrBuf_AddChr", "StdString_AddChr"},
                            {"StrBuf_Fresh64K", "StdString_Fresh64K"},
                            {"StrBuf_Printf", "StdString_Printf"},
                            {"Bound_Copy", "Libc_Copy"}},
                           "ours");
}
