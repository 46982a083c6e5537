#pragma once
// Turns "this text is on screen now" into delays since samples were written.
// Two views: the age of each newly shown value at the moment it is shown,
// and, for every sample written, the time until the window showed it or a
// newer one (a sample that is overtaken before the screen is refreshed is
// never shown itself). Repeats of the text shown last are not new.

#include "paced_writer.h"
#include "run_stats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LatencyProbe {
 public:
  explicit LatencyProbe(const PacedWriter& writer) : writer_(writer) {}

  void Shown(const std::string& voltText);
  LatencySummary ShownAge() const { return Summarize(shownAgesNs_); }
  LatencySummary EverySample() const { return Summarize(everySampleNs_); }

 private:
  const PacedWriter& writer_;
  std::string lastText_;
  std::optional<std::uint64_t> lastSequence_;
  std::vector<std::int64_t> shownAgesNs_;
  std::vector<std::int64_t> everySampleNs_;
};
