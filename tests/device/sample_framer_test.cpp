// Framing of the byte stream into two-byte samples: the samples depend only
// on the stream, never on how it was cut into arrivals.

#include "sample_framer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

// Feeds `stream` cut before every index in `cuts` (ascending) and returns
// the samples in the order they were delivered.
Samples FeedInPieces(TSampleFramer& framer, const Bytes& stream, const std::vector<std::size_t>& cuts) {
  Samples samples;
  auto collect = [&](std::uint8_t first, std::uint8_t second) { samples.emplace_back(first, second); };
  std::size_t begin = 0;
  for (std::size_t end : cuts) {
    framer.Feed(stream.data() + begin, end - begin, collect);
    begin = end;
  }
  framer.Feed(stream.data() + begin, stream.size() - begin, collect);
  return samples;
}

Samples PairsOf(const Bytes& stream) {
  Samples pairs;
  for (std::size_t i = 0; i + 1 < stream.size(); i += 2) pairs.emplace_back(stream[i], stream[i + 1]);
  return pairs;
}

TEST(Framing, EveryWayOfCuttingAShortStreamGivesTheSameSamples) {
  const Bytes stream{0x10, 0x11, 0x20, 0x21, 0x30, 0x31, 0x40, 0x41, 0x50};
  const std::size_t cutPoints = stream.size() - 1;
  for (unsigned mask = 0; mask < (1u << cutPoints); ++mask) {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < cutPoints; ++i)
      if (mask & (1u << i)) cuts.push_back(i + 1);
    TSampleFramer framer;
    ASSERT_EQ(FeedInPieces(framer, stream, cuts), PairsOf(stream)) << "cut mask " << mask;
    ASSERT_TRUE(framer.HasPendingByte()) << "the odd last byte waits, cut mask " << mask;
  }
}

TEST(Framing, RandomCutsOfALongStreamGiveTheSameSamples) {
  std::mt19937 random(20240611);
  Bytes stream(4001);
  for (auto& byte : stream) byte = std::uint8_t(random());
  for (int round = 0; round < 200; ++round) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; (at += 1 + random() % 7) < stream.size();) cuts.push_back(at);
    TSampleFramer framer;
    ASSERT_EQ(FeedInPieces(framer, stream, cuts), PairsOf(stream)) << "round " << round;
    ASSERT_TRUE(framer.HasPendingByte());
  }
}

struct Arrivals {
  const char* name;
  std::vector<Bytes> pieces;
  Samples expected;
  bool pendingAfter;
};

void PrintTo(const Arrivals& row, std::ostream* out) { *out << row.name; }

class FramingArrivals : public testing::TestWithParam<Arrivals> {};

TEST_P(FramingArrivals, PairBytesByPositionAndKeepALoneByte) {
  const Arrivals& row = GetParam();
  TSampleFramer framer;
  Samples samples;
  for (const Bytes& piece : row.pieces)
    framer.Feed(piece.data(), piece.size(), [&](std::uint8_t a, std::uint8_t b) { samples.emplace_back(a, b); });
  EXPECT_EQ(samples, row.expected);
  EXPECT_EQ(framer.HasPendingByte(), row.pendingAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FramingArrivals,
    testing::Values(Arrivals{"split_sample", {{0x01}, {0x02}}, {{0x01, 0x02}}, false},
                    Arrivals{"lone_byte_waits", {{0x01}}, {}, true},
                    Arrivals{"trailing_byte_kept", {{0x01, 0x02, 0x03}}, {{0x01, 0x02}}, true},
                    Arrivals{"trailing_byte_completed", {{0x01, 0x02, 0x03}, {0x04, 0x05}}, {{0x01, 0x02}, {0x03, 0x04}}, true},
                    Arrivals{"empty_arrival_keeps_the_byte", {{0x01}, {}, {0x02}}, {{0x01, 0x02}}, false},
                    Arrivals{"two_samples_at_once", {{0x01, 0x02, 0x03, 0x04}}, {{0x01, 0x02}, {0x03, 0x04}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Framing, ResetDropsTheWaitingByte) {
  TSampleFramer framer;
  Samples samples;
  auto collect = [&](std::uint8_t a, std::uint8_t b) { samples.emplace_back(a, b); };
  const Bytes lone{0x01}, next{0x02, 0x03};
  framer.Feed(lone.data(), lone.size(), collect);
  framer.Reset();
  EXPECT_FALSE(framer.HasPendingByte());
  framer.Feed(next.data(), next.size(), collect);
  EXPECT_EQ(samples, (Samples{{0x02, 0x03}}));
  EXPECT_FALSE(framer.HasPendingByte());
}

}  // namespace
