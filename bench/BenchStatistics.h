#pragma once

// Summaries of the repeated runs of a benchmark, for the tables the benchmark
// programs print.

#include <algorithm>
#include <vector>

namespace ZEVBench {

// The value at `fraction` (0: minimum, 0.5: median, 1: maximum) of the
// values, interpolated between neighbours. REQUIRES: values not empty.
inline double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const double position = fraction * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(position);
  const size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
}

}  // namespace ZEVBench
