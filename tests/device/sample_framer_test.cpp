// Framing of the byte stream into two-byte samples: the samples depend only
// on the stream, never on how it was cut into arrivals.

#include "sample_framer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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


// Resynchronising the pairing after a byte lost or added on the line. The
// device's converter has 10 bits: a stream paired the wrong way shows its
// low bytes where the high bytes belong. Values above 1023 must keep their
// pairing however slowly they move. The samples must not depend on how the
// stream is cut, so each row is fed whole, byte by byte and in threes.
namespace pairing {

using Values = std::vector<std::uint16_t>;

Bytes Encode(const Values& values) {
  Bytes bytes;
  for (std::uint16_t raw : values) {
    bytes.push_back(std::uint8_t(raw >> 8));
    bytes.push_back(std::uint8_t(raw & 0xFF));
  }
  return bytes;
}

constexpr std::size_t kLength = 96;  // samples sent in each short row

// Raw value of sample k of each stream.
Values Made(std::uint16_t (*at)(std::size_t), std::size_t length = kLength) {
  Values values;
  for (std::size_t k = 0; k < length; ++k) values.push_back(at(k));
  return values;
}
template <std::uint16_t kRaw>
std::uint16_t Steady(std::size_t) { return kRaw; }
// 2.50 V with a few counts of noise either side: low bytes 0xFB to 0x05.
std::uint16_t Noisy512(std::size_t k) { return std::uint16_t(507 + (k * 5) % 11); }
// Sines of 200 samples a cycle, as the simulator plays them by default.
template <int kLow, int kHigh>
std::uint16_t Sine(std::size_t k) {
  return std::uint16_t(std::lround(kLow + (kHigh - kLow) / 2.0 * (1 + std::sin(double(k) * 3.14159265358979 / 100))));
}
// 0 to 2000 and back in 200 samples, 20 counts a step.
std::uint16_t Triangle2000(std::size_t k) { return std::uint16_t(20 * std::min(k % 200, 200 - k % 200)); }
std::uint16_t CountFrom300(std::size_t k) { return std::uint16_t(300 + k); }
std::uint16_t CountFrom65500(std::size_t k) { return std::uint16_t(65500 + k); }  // wraps to 0

// A device whose input moves by 20 counts a second at 960 samples a second:
// one count every 48 samples, 192 samples with each low byte of 0 to 3.
constexpr std::size_t kSamplesPerCount = 48;
constexpr std::size_t kRampLength = 20 * kSamplesPerCount;  // 20 counts, one second
template <int kFrom>
std::uint16_t SlowRampUp(std::size_t k) { return std::uint16_t(kFrom + int(k / kSamplesPerCount)); }
template <int kFrom>
std::uint16_t SlowRampDown(std::size_t k) { return std::uint16_t(kFrom - int(k / kSamplesPerCount)); }
// 1100 to 2000 and back in a minute at 960 samples a second (30 counts a
// second), each sample the nearest count.
constexpr std::size_t kMinuteOfSamples = 60 * 960;
std::uint16_t MinuteTriangle1100To2000(std::size_t k) {
  const double rise = 1.0 - std::fabs(2.0 * double(k % kMinuteOfSamples) / kMinuteOfSamples - 1.0);
  return std::uint16_t(1100 + std::lround(rise * 900));
}
// From 7.33 V down by 10 counts a sample, below 5 V from sample 48 on.
std::uint16_t FallFrom1500(std::size_t k) { return std::uint16_t(1500 - 10 * int(k)); }
// Raw 1283 (0x05 0x03) with one sample of 1284 among them.
constexpr std::size_t kTouchAt = 40;
std::uint16_t On1283Touching1284Once(std::size_t k) { return k == kTouchAt ? 1284 : 1283; }
// 3.42 V (raw 700, 0x02 0xBC) for 40 samples, then up by 16 counts a sample:
// past 5 V, through raw 1212 (0x04 0xBC).
std::uint16_t SteadyThenClimbFrom700(std::size_t k) {
  return std::uint16_t(k < 40 ? 700 : 700 + 16 * int(k - 39));
}

// StrayByteOf4 adds 0x04, which read as a high byte makes a value just above
// 1023: near 5 V the wrong pairing comes in a small step.
enum class Glitch { None, StrayByte, StrayByteOf4, LostByte, StartMidSample };
constexpr std::size_t kGlitchAt = 30;  // the sample before which it strikes

Bytes WithGlitch(const Values& values, Glitch glitch) {
  Bytes bytes = Encode(values);
  const auto at = bytes.begin() + std::ptrdiff_t(2 * kGlitchAt);
  switch (glitch) {
    case Glitch::None: break;
    case Glitch::StrayByte: bytes.insert(at, 0x5A); break;
    case Glitch::StrayByteOf4: bytes.insert(at, 0x04); break;
    case Glitch::LostByte: bytes.erase(at); break;
    case Glitch::StartMidSample: bytes.erase(bytes.begin()); break;
  }
  return bytes;
}

struct Row {
  const char* name;
  Values values;
  Glitch glitch;
  std::uint64_t shifts;   // moves of the pairing; with none, every sample is the plain pair
  std::size_t mostWrong;  // with moves, samples wrong at most before the pairing is right to the end
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

Values ValuesOf(const Samples& samples) {
  Values values;
  for (const auto& [high, low] : samples) values.push_back(std::uint16_t(high << 8 | low));
  return values;
}

std::size_t CommonHead(const Values& a, const Values& b) {
  return std::size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

std::size_t CommonTail(const Values& a, const Values& b) {
  return std::size_t(std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend()).first - a.rbegin());
}

std::vector<std::size_t> CutsEvery(std::size_t step, std::size_t size) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = step; step > 0 && at < size; at += step) cuts.push_back(at);
  return cuts;
}

class Resync : public testing::TestWithParam<Row> {};

TEST_P(Resync, MovesTheMisPairedAndNeverTheWellPaired) {
  const Row& row = GetParam();
  const Bytes stream = WithGlitch(row.values, row.glitch);
  for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(piece == 0 ? "in one piece" : piece == 1 ? "byte by byte" : "in threes");
    TSampleFramer framer;
    const Samples samples = FeedInPieces(framer, stream, CutsEvery(piece, stream.size()));
    EXPECT_EQ(framer.Shifts(), row.shifts);
    if (row.shifts == 0) {
      EXPECT_EQ(samples, PairsOf(stream));
      continue;
    }
    // The bytes given up and no other: every other byte in one sample, once.
    const std::size_t kept = stream.size() - std::min<std::size_t>(stream.size(), row.shifts);
    EXPECT_EQ(samples.size(), kept / 2);
    EXPECT_EQ(framer.HasPendingByte(), kept % 2 == 1);
    const Values got = ValuesOf(samples);
    const std::size_t head = CommonHead(got, row.values);
    if (row.glitch != Glitch::None && row.glitch != Glitch::StartMidSample) {
      EXPECT_GE(head, kGlitchAt) << "the samples before the glitch stand";
    }
    // Wrong for a while, then right to the end.
    const std::size_t wrong = got.size() - std::min(got.size(), head + CommonTail(got, row.values));
    EXPECT_GE(wrong, 1u);
    EXPECT_LE(wrong, row.mostWrong);
  }
}

// A glitch in a 10-bit stream is righted within 16 samples.
constexpr std::size_t k10Bit = 16;

INSTANTIATE_TEST_SUITE_P(
    Table, Resync,
    testing::Values(
        Row{"stray_byte_in_noisy_2_50_V", Made(Noisy512), Glitch::StrayByte, 1, k10Bit},
        Row{"stray_byte_in_steady_3_42_V", Made(Steady<700>), Glitch::StrayByte, 1, k10Bit},
        Row{"stray_byte_in_a_slow_ramp_from_3_42_V", Made(SlowRampUp<700>), Glitch::StrayByte, 1, k10Bit},
        // At 4.89 V: the wrong pairing comes in a small step (raw 1000 to
        // 1027), then changes its high byte.
        Row{"stray_0x04_in_a_slow_ramp_from_4_89_V", Made(SlowRampUp<1000>), Glitch::StrayByteOf4, 1, k10Bit},
        Row{"lost_byte_in_a_sine", Made(Sine<0, 1023>), Glitch::LostByte, 1, k10Bit},
        Row{"lost_byte_in_steady_3_42_V", Made(Steady<700>), Glitch::LostByte, 1, k10Bit},
        Row{"opened_mid_sample_of_a_sine", Made(Sine<0, 1023>), Glitch::StartMidSample, 1, k10Bit},
        Row{"opened_mid_sample_of_a_count", Made(CountFrom300), Glitch::StartMidSample, 1, k10Bit},
        Row{"opened_mid_sample_of_a_slow_ramp_from_4_89_V", Made(SlowRampUp<1000>), Glitch::StartMidSample, 1,
            k10Bit},
        // Moved on a steady 0x02 0xBC, so on trial; the climb's low bytes
        // end the trial long before 0x04 0xBC.
        Row{"opened_mid_sample_of_3_42_V_then_a_climb_past_5_V", Made(SteadyThenClimbFrom700), Glitch::StartMidSample,
            1, k10Bit},
        // Its first 50 samples are below 5 V, which tells the pairing.
        Row{"opened_mid_sample_of_a_triangle_up_to_2000", Made(Triangle2000), Glitch::StartMidSample, 1, k10Bit},
        // Thrown off above 5 V, righted once below it (from sample 48 on).
        Row{"stray_byte_above_5_V_then_below", Made(FallFrom1500), Glitch::StrayByte, 1, 48 - kGlitchAt + k10Bit},
        // Well paired, values above 1023 included: never moved.
        Row{"sine_up_to_2000", Made(Sine<0, 2000>), Glitch::None, 0, 0},
        Row{"triangle_up_to_2000", Made(Triangle2000), Glitch::None, 0, 0},
        Row{"count_across_the_top_of_the_range", Made(CountFrom65500), Glitch::None, 0, 0},
        Row{"steady_65535", Made(Steady<65535>), Glitch::None, 0, 0},
        Row{"steady_512", Made(Steady<512>), Glitch::None, 0, 0},
        Row{"steady_1023", Made(Steady<1023>), Glitch::None, 0, 0},
        Row{"steady_1200", Made(Steady<1200>), Glitch::None, 0, 0},
        Row{"steady_2100", Made(Steady<2100>), Glitch::None, 0, 0},
        // However slowly they cross a multiple of 256 (192 samples with a
        // low byte of 0 to 3), or 1024 from below.
        Row{"slow_ramp_up_across_1024", Made(SlowRampUp<1014>, kRampLength), Glitch::None, 0, 0},
        Row{"slow_ramp_up_across_1280", Made(SlowRampUp<1270>, kRampLength), Glitch::None, 0, 0},
        Row{"slow_ramp_up_across_1536", Made(SlowRampUp<1526>, kRampLength), Glitch::None, 0, 0},
        Row{"slow_ramp_up_across_2048", Made(SlowRampUp<2038>, kRampLength), Glitch::None, 0, 0},
        Row{"slow_ramp_down_across_1536", Made(SlowRampDown<1546>, kRampLength), Glitch::None, 0, 0},
        Row{"slow_ramp_down_across_1024", Made(SlowRampDown<1034>, kRampLength), Glitch::None, 0, 0},
        Row{"minute_triangle_from_1100_to_2000", Made(MinuteTriangle1100To2000, kMinuteOfSamples), Glitch::None,
            0, 0},
        // Opened on a value above 1023 whose low byte is 0 to 3: it looks
        // like a wrongly paired 10-bit stream and is moved after 16
        // samples, and moved back by the first sample out of there (1284,
        // 1279 or 1023, the 4th or 3rd count on).
        Row{"opened_on_1280_then_a_slow_ramp_up", Made(SlowRampUp<1280>, kRampLength), Glitch::None, 2,
            4 * kSamplesPerCount - 16 + 1},
        Row{"opened_on_1283_then_a_slow_ramp_down", Made(SlowRampDown<1283>, kRampLength), Glitch::None, 2,
            4 * kSamplesPerCount - 16 + 1},
        Row{"opened_on_1026_then_a_slow_ramp_down", Made(SlowRampDown<1026>, kRampLength), Glitch::None, 2,
            3 * kSamplesPerCount - 16 + 1},
        // Back after one sample of 1284 and on 1283 again: held there.
        Row{"opened_on_1283_touching_1284_once", Made(On1283Touching1284Once), Glitch::None, 2, kTouchAt - 16 + 1},
        // Both pairings alike (0xFF 0xFF), or both with high bytes above 3
        // (values above 1023 throughout): values cannot tell which is
        // right, so nothing moves.
        Row{"stray_byte_in_steady_65535", Made(Steady<65535>), Glitch::StrayByte, 0, 0},
        Row{"opened_mid_sample_of_a_sine_from_1100_to_2000", Made(Sine<1100, 2000>), Glitch::StartMidSample, 0, 0},
        Row{"stray_byte_in_a_sine_from_1100_to_2000", Made(Sine<1100, 2000>), Glitch::StrayByte, 0, 0},
        // Low bytes of 0 to 3 only: right in both pairings (512, or 2).
        Row{"stray_byte_in_steady_512", Made(Steady<512>), Glitch::StrayByte, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace pairing

}  // namespace
