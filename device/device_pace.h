#pragma once
// The pace at which the device's samples arrive, and how long a silence
// must last before the newest reading no longer counts as live: clearly
// longer than the device's own pace, so that a slow device is not taken for
// a stopped one between two of its samples. Pure computation on times in
// milliseconds from any steady clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

class TDevicePace {
 public:
  // The shortest silence that counts, and how many of the device's mean
  // intervals a silence must last at least.
  static constexpr std::int64_t kShortestSilenceMs = 1000;
  static constexpr std::int64_t kIntervalsOfSilence = 10;

  // Samples arrived (one or more) at `nowMs`.
  void Arrived(std::int64_t nowMs);

  std::optional<std::int64_t> LastArrivalMs() const;
  // How long a silence after the last arrival must last to count: at least
  // kShortestSilenceMs and kIntervalsOfSilence mean intervals between the
  // recent arrivals. Unknown until samples have arrived twice.
  std::optional<std::int64_t> SilenceLimitMs() const;

 private:
  static constexpr std::size_t kRecent = 16;  // arrivals the mean is taken over

  std::array<std::int64_t, kRecent> arrivals_{};  // a ring, the oldest at next_ once full
  std::size_t next_ = 0;
  std::size_t count_ = 0;
};
