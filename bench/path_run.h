#pragma once
// One measured run of the whole reading path in this process: a paced writer
// plays the device on a pseudo-terminal, the program's own reading code takes
// the samples on the Qt event loop, and the run reports what it cost and how
// far behind it fell.

#include "latency_probe.h"

#include <QStringList>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>

// What the program under measurement shows, as the probes see it.
struct PathProbes {
  LatencyProbe& shown;    // the value was handed to the display
  LatencyProbe& painted;  // the value was painted
};

// The reading code under measurement, with its port open on COM15 (which
// the run maps to its pseudo-terminal before making the target).
class PathTarget {
 public:
  virtual ~PathTarget() = default;
  virtual std::uint64_t SamplesTaken() const = 0;
  // Bytes the program's port has taken from the kernel but not yet consumed.
  virtual qint64 HeldByProgram() const = 0;
};

using TargetFactory = std::function<std::unique_ptr<PathTarget>(PathProbes)>;

struct PathResult {
  double rate = 0;
  double seconds = 0;
  double cpuPercent = 0;        // of one core, the writer's share taken out
  double uiUserPercent = 0;     // the user-interface thread alone, in user space
  double uiSystemPercent = 0;   // and in the kernel on its behalf
  double writerCpuPercent = 0;  // the writer's own share, for reference
  double writtenPerSecond = 0;
  double consumedPerSecond = 0;
  std::uint64_t written = 0;
  std::uint64_t consumed = 0;   // after the drain
  long backlogEndBytes = 0;     // still waiting 50 ms after the last write
  long backlogPeakBytes = 0;    // most found unread just before a write
  bool timerRan = false;        // a 10 ms timer ran in the loop during this run
  double timerLateMaxMs = 0;    // its worst lateness
  bool writerBlocked = false;
  LatencySummary shown;         // age of each value handed to the display
  LatencySummary painted;       // age of each value painted
  LatencySummary paintedEvery;  // every sample: until it or a newer one was painted
};

// With `withTimer`, a 10 ms timer runs in the loop and its lateness is kept.
PathResult RunPath(const TargetFactory& makeTarget, double rate, double seconds, bool withTimer);

// Parses --rates (comma list, 0 = idle), --timer-rates and --seconds from `arguments`,
// runs each rate with a fresh target and prints one tab-separated row each.
int RunPathBench(const QStringList& arguments, const char* targetName,
                 const TargetFactory& makeTarget);
