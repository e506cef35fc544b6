/*
 * Measures elapsed milliseconds and formats the timing line for a set of renders.
 */
#include "tools/render/repeat.h"

#include <algorithm>
#include <cstdio>

namespace folio::render {

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the times by value, as sorting reorders them. The list must not be empty.
std::string RepeatLine(std::vector<double> renderMs, double loadMs, double parseMs) {
  std::sort(renderMs.begin(), renderMs.end());
  size_t n = renderMs.size();
  // For 1, 2, 4, 9 the median is (2 + 4) / 2 = 3.
  double median = n % 2 ? renderMs[n / 2] : (renderMs[n / 2 - 1] + renderMs[n / 2]) / 2;
  char line[256];
  std::snprintf(line, sizeof line,
                "render: n=%zu median_ms=%.3f min_ms=%.3f max_ms=%.3f load_ms=%.3f parse_ms=%.3f",
                n, median, renderMs.front(), renderMs.back(), loadMs, parseMs);
  return line;
}

}  // namespace folio::render
