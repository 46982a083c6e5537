/*
 * Computes a sample from its number alone: At reduces the number to a position in the cycle,
 * UnitAt turns that into a height from 0 to 1, and At scales it between low and high.
 */
#include "waveform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::optional<Shape> ShapeFromName(std::string_view name) {
  if (name == "sine") return Shape::Sine;
  if (name == "triangle") return Shape::Triangle;
  if (name == "ramp") return Shape::Ramp;
  if (name == "constant") return Shape::Constant;
  return std::nullopt;
}

Waveform::Waveform(const WaveSettings& settings) : settings_(settings) {
  // At least two samples keep the ramp's divisor, one less than the cycle, above zero.
  settings_.cycleSamples = std::max<std::uint64_t>(settings_.cycleSamples, 2);
  if (settings_.low > settings_.high) std::swap(settings_.low, settings_.high);
}

std::uint16_t Waveform::At(std::uint64_t index) const {
  if (settings_.shape == Shape::Constant) return settings_.constant;
  const double span = double(settings_.high) - double(settings_.low);
  const double unit = UnitAt(index % settings_.cycleSamples);
  // With the default settings, sample 0 has height 0.5, and 511.5 rounds up to 512; sample 50 has
  // height 1 and gives 1023.
  return static_cast<std::uint16_t>(settings_.low + std::lround(unit * span));
}

double Waveform::UnitAt(std::uint64_t position) const {
  const double cycle = double(settings_.cycleSamples);
  const double phase = double(position) / cycle;
  switch (settings_.shape) {
    case Shape::Sine:  // starts mid-way, rising
      return 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * phase);
    case Shape::Triangle:  // low at the start, high half-way
      return 1.0 - std::abs(2.0 * phase - 1.0);
    case Shape::Ramp:  // low to high in equal steps, the last sample at high
      return double(position) / (cycle - 1.0);
    case Shape::Constant:
      break;
  }
  return 0.0;
}
