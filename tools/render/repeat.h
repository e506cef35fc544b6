// --repeat: the timing line of repeated renders, for template authors who time their templates.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace folio::render {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point start);

// "render: n=N median_ms=X min_ms=Y max_ms=Z load_ms=L parse_ms=P" for the times of N renders
// (N > 0), the time loading the data took and the time parsing the templates took.
std::string RepeatLine(std::vector<double> renderMs, double loadMs, double parseMs);

}  // namespace folio::render
