/*
 * Reads user and system CPU time through getrusage, and reduces a list of nanosecond delays to a
 * count, percentiles and a maximum in milliseconds.
 */
#include "run_stats.h"

#include <algorithm>
#include <cmath>
#include <sys/resource.h>

namespace {

CpuTime CpuOf(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Needs a non-empty ascending list, which Summarize ensures. The rank counts from one: of ten
// delays, 0.50 picks rank 5 at index 4, and 0.99 picks rank 10, the largest.
double NearestRank(const std::vector<std::int64_t>& sorted, double fraction) {
  const auto rank = std::size_t(std::ceil(fraction * double(sorted.size())));
  return double(sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1]) / 1e6;
}

}  // namespace

CpuTime ThreadCpu() { return CpuOf(RUSAGE_THREAD); }
CpuTime ProcessCpu() { return CpuOf(RUSAGE_SELF); }

LatencySummary Summarize(std::vector<std::int64_t> delaysNs) {
  LatencySummary summary;
  summary.count = delaysNs.size();
  if (delaysNs.empty()) return summary;
  std::sort(delaysNs.begin(), delaysNs.end());
  summary.p50Ms = NearestRank(delaysNs, 0.50);
  summary.p99Ms = NearestRank(delaysNs, 0.99);
  summary.maxMs = double(delaysNs.back()) / 1e6;
  return summary;
}
