// The simulator's pure parts: waveform shapes and its side of the wire format.

#include "device_wire.h"
#include "waveform.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: sample number `index` of the wave built from `settings` has to equal
// `expected`. `name` becomes the test's suffix, so it must be unique and made of letters and
// digits.
struct WaveCase {
  const char* name;
  WaveSettings settings;
  std::uint64_t index;
  std::uint16_t expected;
};

// The fourth field, a constant's level, stays 0 because the shapes built here run between `low`
// and `high`.
WaveSettings Wave(Shape shape, std::uint16_t low, std::uint16_t high, std::uint64_t cycle) {
  return WaveSettings{shape, low, high, 0, cycle};
}

// The bounds do not clamp a constant: ConstantHighest expects 65535 although `high` is 1023 here.
WaveSettings Constant(std::uint16_t value) { return WaveSettings{Shape::Constant, 0, 1023, value, 200}; }

class WaveformTest : public testing::TestWithParam<WaveCase> {};

// Each case asks a new Waveform for a single index, so the value must follow from the index alone,
// with no earlier samples drawn.
TEST_P(WaveformTest, GivesTheValueOfEachSample) {
  const WaveCase& c = GetParam();
  EXPECT_EQ(Waveform(c.settings).At(c.index), c.expected);
}

// A ramp reaches `high` on the last sample of its cycle: index 3 of 5 gives 100 + 100 * 3 / 4 =
// 175. A triangle peaks at half its cycle, so index 50 of 200 gives 1023 * 50 / 100 = 511.5,
// rounded up to 512, and index 6 of 4 is index 2 again. A sine starts at the middle: a quarter
// cycle on, 500 + 500 = 1000.
INSTANTIATE_TEST_SUITE_P(
    Shapes, WaveformTest,
    testing::Values(
        // A ramp over 1024 samples steps by one count and starts again.
        WaveCase{"RampStart", Wave(Shape::Ramp, 0, 1023, 1024), 0, 0},
        WaveCase{"RampStep", Wave(Shape::Ramp, 0, 1023, 1024), 1, 1},
        WaveCase{"RampTop", Wave(Shape::Ramp, 0, 1023, 1024), 1023, 1023},
        WaveCase{"RampAgain", Wave(Shape::Ramp, 0, 1023, 1024), 1024, 0},
        WaveCase{"RampFullRangeTop", Wave(Shape::Ramp, 0, 65535, 65536), 65535, 65535},
        WaveCase{"RampBetweenBounds", Wave(Shape::Ramp, 100, 200, 5), 3, 175},
        WaveCase{"RampOfTooShortCycle", Wave(Shape::Ramp, 0, 10, 1), 1, 10},
        WaveCase{"TriangleStart", Wave(Shape::Triangle, 0, 100, 4), 0, 0},
        WaveCase{"TriangleRising", Wave(Shape::Triangle, 0, 100, 4), 1, 50},
        WaveCase{"TrianglePeak", Wave(Shape::Triangle, 0, 100, 4), 2, 100},
        WaveCase{"TriangleFalling", Wave(Shape::Triangle, 0, 100, 4), 3, 50},
        WaveCase{"TriangleHalfRoundsUp", Wave(Shape::Triangle, 0, 1023, 200), 50, 512},
        WaveCase{"TriangleNextCycle", Wave(Shape::Triangle, 0, 100, 4), 6, 100},
        WaveCase{"SineStartsMidway", Wave(Shape::Sine, 0, 1000, 4), 0, 500},
        WaveCase{"SineTop", Wave(Shape::Sine, 0, 1000, 4), 1, 1000},
        WaveCase{"SineBackMidway", Wave(Shape::Sine, 0, 1000, 4), 2, 500},
        WaveCase{"SineBottom", Wave(Shape::Sine, 0, 1000, 4), 3, 0},
        WaveCase{"SineAboveTheConverter", Wave(Shape::Sine, 1000, 65535, 4), 1, 65535},
        WaveCase{"SineRaisedBottom", Wave(Shape::Sine, 1000, 65535, 4), 3, 1000},
        WaveCase{"ConstantAnyIndex", Constant(512), 123456789, 512},
        WaveCase{"ConstantHighest", Constant(65535), 0, 65535}),
    [](const testing::TestParamInfo<WaveCase>& info) { return std::string(info.param.name); });

// An unknown name gives nullopt instead of a default shape, and case matters.
TEST(ShapeNames, NameEachShapeAndNothingElse) {
  EXPECT_EQ(ShapeFromName("sine"), Shape::Sine);
  EXPECT_EQ(ShapeFromName("triangle"), Shape::Triangle);
  EXPECT_EQ(ShapeFromName("ramp"), Shape::Ramp);
  EXPECT_EQ(ShapeFromName("constant"), Shape::Constant);
  EXPECT_EQ(ShapeFromName("Sine"), std::nullopt);
  EXPECT_EQ(ShapeFromName("stdin"), std::nullopt);  // a source, not a shape
}

// 0x0102 has two different bytes, so a swapped order cannot pass. The char casts are needed
// because 0xFF in braces would be a narrowing error where char is signed.
TEST(EncodeSample, SendsTheHighOrderByteFirst) {
  EXPECT_EQ(EncodeSample(0x0102), (std::array<char, 2>{0x01, 0x02}));
  EXPECT_EQ(EncodeSample(1023), (std::array<char, 2>{0x03, char(0xFF)}));
  EXPECT_EQ(EncodeSample(65535), (std::array<char, 2>{char(0xFF), char(0xFF)}));
}

class ReceivedByteTest : public testing::TestWithParam<std::pair<int, const char*>> {};

TEST_P(ReceivedByteTest, IsDescribedInOneLine) {
  EXPECT_EQ(DescribeReceivedByte(std::uint8_t(GetParam().first)), GetParam().second);
}

// '0' sits right next to the valid '1'. 0x00 and '\n' pin the padding to two upper-case digits,
// and 0xFF would show a byte that was sign-extended on its way to the text.
INSTANTIATE_TEST_SUITE_P(Commands, ReceivedByteTest,
                         testing::Values(std::pair{'1', "LED on"}, std::pair{'2', "LED off"},
                                         std::pair{'0', "unexpected byte 0x30"},
                                         std::pair{0x00, "unexpected byte 0x00"},
                                         std::pair{'\n', "unexpected byte 0x0A"},
                                         std::pair{0xFF, "unexpected byte 0xFF"}));

class RawValueTest
    : public testing::TestWithParam<std::pair<const char*, std::optional<std::uint16_t>>> {};

TEST_P(RawValueTest, IsReadFromOneLine) {
  EXPECT_EQ(ParseRawValue(GetParam().first), GetParam().second);
}

// Blanks around the number are accepted, including the '\r' of a CRLF line. 65536 and -1 must be
// refused, not wrapped to 0 and 65535.
INSTANTIATE_TEST_SUITE_P(
    Lines, RawValueTest,
    testing::Values(std::pair{"0", std::optional<std::uint16_t>(0)},
                    std::pair{"512", std::optional<std::uint16_t>(512)},
                    std::pair{" \t1023\r", std::optional<std::uint16_t>(1023)},
                    std::pair{"65535", std::optional<std::uint16_t>(65535)},
                    std::pair{"65536", std::optional<std::uint16_t>()},
                    std::pair{"99999999999", std::optional<std::uint16_t>()},
                    std::pair{"-1", std::optional<std::uint16_t>()},
                    std::pair{"+5", std::optional<std::uint16_t>()},
                    std::pair{"12a", std::optional<std::uint16_t>()},
                    std::pair{"0x10", std::optional<std::uint16_t>()},
                    std::pair{"5 6", std::optional<std::uint16_t>()},
                    std::pair{"", std::optional<std::uint16_t>()}));

}  // namespace
