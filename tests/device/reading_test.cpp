// Decoding of samples and the LED commands, checked against an independent
// oracle in exact integer arithmetic for every one of the 65,536 raw values.

#include "reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr long long kCounts = 1023;  // full scale of the converter

// Volts as the exact fraction numerator / kCounts, in hundredths of a volt.
long long HundredthsNumerator(int raw) { return 500LL * raw; }

// The nearest value to raw * 5 / 1023 volts that has at most three
// significant digits and at most two decimals, in hundredths. Searches the
// candidates a * 10^e (a <= 999) around the exact fraction instead of
// choosing a rounding step by magnitude. Empty if two candidates tie.
std::optional<long long> NearestThreeDigitHundredths(int raw) {
  const long long numerator = HundredthsNumerator(raw);
  long long best = -1;
  long long bestDistance = 0;  // |m * kCounts - numerator|
  bool tie = false;
  // Raw 2100 has the numerator 1050000. Step 1 would need 1026 digits-units, over 999, so both its
  // candidates are skipped; step 10 offers 1020 and 1030 at distances 6540 and 3690, and no larger
  // step comes closer, so 1030 hundredths wins.
  for (long long step = 1; step <= 10000; step *= 10) {
    // The division rounds down, so below and below + 1 enclose the exact value at this step.
    const long long below = numerator / (kCounts * step);
    for (long long digits : {below, below + 1}) {
      // Nothing is lost when below + 1 reaches 1000: the next step offers the same value as 100 *
      // 10.
      if (digits > 999) continue;
      const long long candidate = digits * step;
      const long long distance = std::llabs(candidate * kCounts - numerator);
      if (best < 0 || distance < bestDistance) {
        best = candidate;
        bestDistance = distance;
        // A strictly closer candidate cancels a tie between two that were farther away.
        tie = false;
      } else if (distance == bestDistance && candidate != best) {
        // The same value met again at another step is no tie: raw 0 gives candidate 0 at every
        // step, each time at distance 0.
        tie = true;
      }
    }
  }
  if (tie) return std::nullopt;
  return best;
}

std::string OracleVoltText(int raw, const std::string& separator) {
  const auto hundredths = NearestThreeDigitHundredths(raw);
  // A tie has no single right answer; this text matches no voltage, so it would surface as a
  // mismatch instead of being settled silently.
  if (!hundredths) return "<tie>";
  const long long fraction = *hundredths % 100;
  // Both decimals are written even when zero: 3 hundredths become "0.03" and 1030 become "10.30".
  return std::to_string(*hundredths / 100) + separator + char('0' + fraction / 10) +
         char('0' + fraction % 10);
}

// Nearest integer to raw * 100 / 1023; 1023 is odd, so no half arises.
std::int32_t OracleLevel(int raw) {
  // Adding half the divisor before the truncating division rounds to nearest. Raw 5 gives 2023 /
  // 2046 = 0, raw 6 gives 2223 / 2046 = 1.
  return static_cast<std::int32_t>((200LL * raw + kCounts) / (2 * kCounts));
}

// The parameter is the decimal separator; each one goes through the full range of raw values.
class EveryRawValue : public testing::TestWithParam<std::string> {};

TEST_P(EveryRawValue, MatchesTheOracle) {
  const std::string separator = GetParam();
  std::vector<std::string> mismatches;
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const int raw = (first << 8) | second;
      const TReading reading = DecodeSample(std::uint8_t(first), std::uint8_t(second), separator);
      const std::string expectedText = OracleVoltText(raw, separator);
      // Volts is compared for exact equality. 5 * raw is exact as an integer, so the expected
      // value is rounded once, in the division; a decoder that multiplies by an already rounded 5
      // / 1023 could differ in the last bit.
      const bool matches = reading.Raw == raw && reading.Volts == double(5 * raw) / 1023.0 &&
                           reading.VoltText == expectedText && reading.Level == OracleLevel(raw);
      // Ten examples are enough to show a pattern; a decoder wrong throughout would otherwise list
      // thousands.
      if (!matches && mismatches.size() < 10)
        mismatches.push_back(std::to_string(raw) + ": got " + reading.VoltText + " level " +
                             std::to_string(reading.Level) + ", want " + expectedText +
                             " level " + std::to_string(OracleLevel(raw)));
    }
  }
  EXPECT_TRUE(mismatches.empty()) << testing::PrintToString(mismatches);
}

// GoogleTest allows no punctuation in test names, so the separators are spelled out.
INSTANTIATE_TEST_SUITE_P(Separators, EveryRawValue, testing::Values(".", ","),
                         [](const auto& info) { return info.param == "." ? "point" : "comma"; });

TEST(Oracle, KnowsTheWorkedExamples) {
  // 2.4976 -> 2.50, 0.0293 -> 0.03, 4.9951 -> 5.00, 10.264 -> 10.30, 320.31 -> 320.00
  EXPECT_EQ(OracleVoltText(511, "."), "2.50");
  EXPECT_EQ(OracleVoltText(6, "."), "0.03");
  // The closest call here: the numerator 511000 lies 523 from 4.99 V and 500 from 5.00 V.
  EXPECT_EQ(OracleVoltText(1022, "."), "5.00");
  EXPECT_EQ(OracleVoltText(2100, "."), "10.30");
  EXPECT_EQ(OracleVoltText(65535, "."), "320.00");
}

// One sample and all that follows from it. The level may pass 100, while the bar stops at 100 and
// the volume at 1000.
struct EdgeCase {
  std::uint8_t first, second;
  std::uint16_t raw;
  const char* voltText;
  std::int32_t level;
  int barPosition;
  int volume;
};

// Named by its bytes; GoogleTest would otherwise dump the raw struct.
void PrintTo(const EdgeCase& row, std::ostream* out) {
  *out << "bytes " << int(row.first) << " " << int(row.second);
}

class EdgeCases : public testing::TestWithParam<EdgeCase> {};

// Bar and volume are worked out from the decoded level, not the tabled one, so a wrong level can
// fail those checks too. No separator is passed, which makes the point in the expected texts a
// check of the default.
TEST_P(EdgeCases, DecodeToTheTabledValues) {
  const EdgeCase& row = GetParam();
  const TReading reading = DecodeSample(row.first, row.second);
  EXPECT_EQ(reading.Raw, row.raw);
  EXPECT_EQ(reading.VoltText, row.voltText);
  EXPECT_EQ(reading.Level, row.level);
  EXPECT_EQ(BarPositionForLevel(reading.Level), row.barPosition);
  EXPECT_EQ(VolumeForPosition(BarPositionForLevel(reading.Level)), row.volume);
}

// Neighbouring rows sit on either side of a rounding edge: raw 5 and 6 for level 0 to 1, 1017 and
// 1018 for 99 to 100. Raw 1029 is the first with level 101, where level and bar part.
INSTANTIATE_TEST_SUITE_P(Table, EdgeCases,
                         testing::Values(EdgeCase{0x00, 0x00, 0, "0.00", 0, 0, 0},
                                         EdgeCase{0x00, 0x01, 1, "0.00", 0, 0, 0},
                                         EdgeCase{0x00, 0x05, 5, "0.02", 0, 0, 0},
                                         EdgeCase{0x00, 0x06, 6, "0.03", 1, 1, 10},
                                         EdgeCase{0x01, 0x00, 256, "1.25", 25, 25, 250},
                                         EdgeCase{0x02, 0x00, 512, "2.50", 50, 50, 500},
                                         EdgeCase{0x03, 0xF9, 1017, "4.97", 99, 99, 990},
                                         EdgeCase{0x03, 0xFA, 1018, "4.98", 100, 100, 1000},
                                         EdgeCase{0x03, 0xFE, 1022, "5.00", 100, 100, 1000},
                                         EdgeCase{0x03, 0xFF, 1023, "5.00", 100, 100, 1000},
                                         EdgeCase{0x04, 0x05, 1029, "5.03", 101, 100, 1000},
                                         EdgeCase{0x08, 0x34, 2100, "10.30", 205, 100, 1000},
                                         EdgeCase{0xFF, 0xFF, 65535, "320.00", 6406, 100, 1000}));

// The two bytes differ, so swapping them changes the result: 1 * 256 + 2 = 258, against 2 * 256 +
// 1 = 513.
TEST(Decoding, FirstByteIsTheHighOrderByte) {
  EXPECT_EQ(DecodeSample(0x01, 0x02).Raw, 258);
  EXPECT_EQ(DecodeSample(0x02, 0x01).Raw, 513);
}

TEST(Decoding, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(DecodeSample(0x02, 0x00, ",").VoltText, "2,50");
  EXPECT_EQ(DecodeSample(0x08, 0x34, ",").VoltText, "10,30");
}

TEST(Decoding, FallsBackToAPointWhenTheLocaleGivesNoSeparator) {
  EXPECT_EQ(DecodeSample(0x02, 0x00, "").VoltText, "2.50");
}

TEST(BarAndVolume, BarHoldsTheLevelUpToItsRange) {
  // 6406 is the level of raw 65535, so the loop covers every level a sample can decode to.
  for (int level = 0; level <= 6406; ++level) {
    const int expected = level < 100 ? level : 100;
    // ASSERT ends the test at the first wrong level, where EXPECT could report thousands.
    ASSERT_EQ(BarPositionForLevel(level), expected) << "level " << level;
  }
}

TEST(BarAndVolume, VolumeRunsFromSilentAtAnEmptyBarToFullAtAFullOne) {
  const std::pair<int, int> positionAndVolume[] = {
      {0, 0}, {1, 10}, {29, 290}, {50, 500}, {99, 990}, {100, 1000}};
  // Each bar position is worth ten units of volume, so position 29 gives 290.
  for (const auto& [position, volume] : positionAndVolume)
    EXPECT_EQ(VolumeForPosition(position), volume) << "position " << position;
}

// The commands are the characters '1' for true and '2' for false, not the byte values 1 and 2.
// Comparing whole strings also rules out a line ending after the digit.
TEST(LedCommandBytes, AreSingleDigitCharacters) {
  EXPECT_EQ(LedCommand(true), std::string(1, '\x31'));
  EXPECT_EQ(LedCommand(false), std::string(1, '\x32'));
}

}  // namespace
