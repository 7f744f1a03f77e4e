// The timing the kernel benchmarks share: the seconds one piece of work
// takes, and the median of a round's figures.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace cod::bench {

double seconds_of(auto&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace cod::bench
