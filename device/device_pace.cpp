/*
 * Keeps the latest 16 arrival times in a ring and derives the silence limit from their mean
 * interval.
 */
#include "device_pace.h"

#include <algorithm>

void TDevicePace::Arrived(std::int64_t nowMs) {
  arrivals_[next_] = nowMs;
  next_ = (next_ + 1) % kRecent;
  count_ = std::min(count_ + 1, kRecent);
}

std::optional<std::int64_t> TDevicePace::LastArrivalMs() const {
  if (count_ == 0) return std::nullopt;
  return arrivals_[(next_ + kRecent - 1) % kRecent];
}

std::optional<std::int64_t> TDevicePace::SilenceLimitMs() const {
  if (count_ < 2) return std::nullopt;
  // Index 0 until the ring is full, then next_.
  const std::int64_t oldest = arrivals_[(next_ + kRecent - count_) % kRecent];
  const std::int64_t span = *LastArrivalMs() - oldest;
  const std::int64_t intervals = std::int64_t(count_) - 1;
  // Multiplying first keeps the fraction: 3 arrivals over 301 ms give 3010 / 2 = 1505, not 1500.
  return std::max(kShortestSilenceMs, kIntervalsOfSilence * span / intervals);
}
