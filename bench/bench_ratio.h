// The shared main of the comparing micro-benchmarks: runs them, keeping each
// run's time per iteration, then prints the time ratio of each named pair.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace bench {

// A run of ours and the reference run it is measured against.
struct ratio_pair {
  const char *ours;
  const char *ref;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const auto &r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

// Runs the benchmarks the command line selects and prints ours / ref for
// every pair that ran ("below 1.00: <who> is faster"). setup, when given,
// runs once after the options are read. 1 for an unknown option, else 0.
inline int ratio_main(int argc, char **argv, std::initializer_list<ratio_pair> pairs, const char *who,
                      void (*setup)() = nullptr) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (setup) setup();
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();
  int width = 18;
  for (const auto &p : pairs) width = std::max({width, (int)strlen(p.ours), (int)strlen(p.ref)});
  printf("\ntime ratio (below 1.00: %s is faster)\n", who);
  for (const auto &p : pairs) {
    auto a = rep.times.find(p.ours), b = rep.times.find(p.ref);
    if (a != rep.times.end() && b != rep.times.end() && b->second > 0)
      printf("  %-*s / %-*s = %.2f\n", width, p.ours, width, p.ref, a->second / b->second);
  }
  return 0;
}

}  // namespace bench
