// How long the device may stay silent before its reading stops counting as
// live: at least 1 s and ten times the mean interval of its recent arrivals.

#include "device_pace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace {

struct PaceCase {
  const char* name;
  std::vector<std::int64_t> arrivalsMs;
  std::optional<std::int64_t> limitMs;
};

void PrintTo(const PaceCase& row, std::ostream* out) { *out << row.name; }

std::vector<std::int64_t> Every(std::int64_t intervalMs, int count, std::int64_t fromMs = 0) {
  std::vector<std::int64_t> times;
  for (int i = 0; i < count; ++i) times.push_back(fromMs + i * intervalMs);
  return times;
}

std::vector<std::int64_t> Then(std::vector<std::int64_t> first, const std::vector<std::int64_t>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

class DevicePace : public testing::TestWithParam<PaceCase> {};

TEST_P(DevicePace, AllowsASilenceClearlyLongerThanItsPace) {
  const PaceCase& row = GetParam();
  TDevicePace pace;
  for (std::int64_t at : row.arrivalsMs) pace.Arrived(at);
  EXPECT_EQ(pace.SilenceLimitMs(), row.limitMs);
  EXPECT_EQ(pace.LastArrivalMs(),
            row.arrivalsMs.empty() ? std::nullopt : std::optional(row.arrivalsMs.back()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DevicePace,
    testing::Values(
        // Its pace is not known before two arrivals.
        PaceCase{"none_yet", {}, std::nullopt},
        PaceCase{"one_arrival", {5000}, std::nullopt},
        PaceCase{"a_hundred_a_second", Every(10, 50), 1000},
        PaceCase{"two_at_once", {700, 700}, 1000},
        PaceCase{"every_150_ms", Every(150, 20), 1500},
        PaceCase{"every_1_5_s", Every(1500, 5), 15000},
        PaceCase{"every_5_s", Every(5000, 3, 100000), 50000},
        PaceCase{"uneven", {0, 100, 1100, 1400}, 4666},  // 1400 ms over 3 intervals
        // Only the 16 newest count: 9 intervals of 1 s and 6 of 10 ms.
        PaceCase{"slow_then_fast", Then(Every(1000, 10), Every(10, 6, 9010)), 6040},
        PaceCase{"slow_then_fast_for_long", Then(Every(1000, 10), Every(10, 16, 9010)), 1000},
        PaceCase{"fast_then_slow", Then(Every(10, 100), Every(2000, 16, 3000)), 20000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
