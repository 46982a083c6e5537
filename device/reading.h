#pragma once
// Wire format of the device and the arithmetic that turns one sample into
// everything shown or derived from it. Pure computation: no I/O, no state.

#include <cstdint>
#include <string>
#include <string_view>

// One decoded sample.
struct TReading {
  std::uint16_t Raw = 0;  // as received, big-endian on the wire
  double Volts = 0.0;     // Raw * 5 / 1023 (10-bit converter, 5 V reference)
  std::string VoltText;   // Volts for display, two decimals
  std::int32_t Level = 0; // Raw * 100 / 1023, rounded; 0 .. 6406
};

// The level bar's range; the bar holds the level limited to it.
inline constexpr int kBarMinimum = 0;
inline constexpr int kBarMaximum = 100;

// Decodes the two bytes of a sample, high-order byte first. Every pair is valid.
// `decimalSeparator` is the one of the user's locale ("." where it gives none).
TReading DecodeSample(std::uint8_t first, std::uint8_t second,
                      std::string_view decimalSeparator = ".");

// Volts rounded to three significant digits and at most two decimals, shown
// with exactly two decimals: 2.4976 -> "2.50", 10.264 -> "10.30", 320.31 -> "320.00".
std::string FormatVolts(double volts, std::string_view decimalSeparator = ".");

// What the bar holds when it is set to `level`.
int BarPositionForLevel(int level);

// Media volume (0 .. 1000) for the position the bar holds.
int VolumeForPosition(int barPosition);

// The one-byte command that switches the LED: "1" on, "2" off.
std::string LedCommand(bool ledOn);
