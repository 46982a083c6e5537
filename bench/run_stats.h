#pragma once
// Small measuring helpers shared by the benchmark programs.

#include <cstdint>
#include <vector>

// CPU time of the calling thread, and of the whole process.
struct CpuTime {
  double user = 0;
  double system = 0;
  double Total() const { return user + system; }
  CpuTime operator-(const CpuTime& earlier) const {
    return {user - earlier.user, system - earlier.system};
  }
};
CpuTime ThreadCpu();
CpuTime ProcessCpu();

struct LatencySummary {
  std::size_t count = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  double maxMs = 0;
};

// Percentiles by nearest rank over delays given in nanoseconds.
LatencySummary Summarize(std::vector<std::int64_t> delaysNs);
