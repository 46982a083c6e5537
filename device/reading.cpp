/*
 * Turns the two bytes of a sample into a count, a voltage, its display text and a percentage.
 * DecodeSample fills the fields in that order, because the volts come from the count and the text
 * from the volts. FormatVolts works on whole hundredths, so rounding is finished before any digit
 * is written.
 */
#include "reading.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFullScaleCounts = 1023;
constexpr int kReferenceVolts = 5;

// Hundredths of a volt after rounding to three significant digits, at most
// two decimals. Exact halves cannot arise from Raw * 5 / 1023.
long long RoundedHundredths(double volts) {
  // The range is chosen before rounding, and a carry still comes out right: 9.996 gives 1000
  // hundredths, shown as "10.00".
  if (volts < 10.0) return std::llround(volts * 100.0);
  if (volts < 100.0) return std::llround(volts * 10.0) * 10;
  return std::llround(volts) * 100;
}

}  // namespace

std::string FormatVolts(double volts, std::string_view decimalSeparator) {
  const long long hundredths = RoundedHundredths(volts);
  // Written as two separate digits to keep a leading zero: a count of 10 is 0.0489 V, 5
  // hundredths, "0.05".
  const auto fraction = static_cast<int>(hundredths % 100);
  std::string text = std::to_string(hundredths / 100);
  text += decimalSeparator.empty() ? std::string_view(".") : decimalSeparator;
  text += static_cast<char>('0' + fraction / 10);
  text += static_cast<char>('0' + fraction % 10);
  return text;
}

TReading DecodeSample(std::uint8_t first, std::uint8_t second, std::string_view decimalSeparator) {
  TReading reading;
  reading.Raw = static_cast<std::uint16_t>(first * 256 + second);
  reading.Volts = static_cast<double>(reading.Raw * kReferenceVolts) / kFullScaleCounts;
  reading.VoltText = FormatVolts(reading.Volts, decimalSeparator);
  reading.Level = static_cast<std::int32_t>(
      std::lround(static_cast<double>(reading.Raw) * 100.0 / kFullScaleCounts));
  return reading;
}

int BarPositionForLevel(int level) { return std::clamp(level, kBarMinimum, kBarMaximum); }

int VolumeForPosition(int barPosition) { return barPosition * 10; }

std::string LedCommand(bool ledOn) { return ledOn ? "1" : "2"; }
