#pragma once
// The shapes the simulated device can measure. Pure computation: the value of
// sample number `index` depends on nothing else, so the shapes are exact and
// repeatable whatever the streaming does.

#include <cstdint>
#include <optional>
#include <string_view>

enum class Shape { Sine, Triangle, Ramp, Constant };

std::optional<Shape> ShapeFromName(std::string_view name);

struct WaveSettings {
  Shape shape = Shape::Sine;
  std::uint16_t low = 0;        // lowest raw value of a cycle
  std::uint16_t high = 1023;    // highest raw value of a cycle
  std::uint16_t constant = 512; // the one value of Shape::Constant
  std::uint64_t cycleSamples = 200;  // samples per cycle, at least 2
};

class Waveform {
 public:
  explicit Waveform(const WaveSettings& settings);
  // Raw value of the sample with this number, counted from 0.
  std::uint16_t At(std::uint64_t index) const;

 private:
  double UnitAt(std::uint64_t position) const;  // 0 .. 1 within a cycle

  WaveSettings settings_;
};
