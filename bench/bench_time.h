// Wall-clock timing for the comparing benchmarks with a main of their own:
// the best of a few runs of one piece of work.
#pragma once
#include <chrono>

namespace bench {

inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The best of runs runs of fn, in seconds.
template <typename F>
double best_of(F fn, int runs = 3) {
  double best = 1e9;
  for (int i = 0; i < runs; i++) {
    double t0 = now();
    fn();
    double t = now() - t0;
    if (t < best) best = t;
  }
  return best;
}

}  // namespace bench
