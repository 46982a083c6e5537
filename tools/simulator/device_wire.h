#pragma once
// What travels on the line, from the device's side: samples out as two bytes,
// high-order byte first; LED commands in as one byte each. Pure functions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline std::array<char, 2> EncodeSample(std::uint16_t raw) {
  return {static_cast<char>(raw >> 8), static_cast<char>(raw & 0xFF)};
}

// The line printed for one byte received from the program: "LED on" for "1",
// "LED off" for "2", anything else as an unexpected byte in hex.
std::string DescribeReceivedByte(std::uint8_t byte);

// A raw value typed on one input line: a decimal number 0 .. 65535, blanks
// around it allowed. Nothing for anything else.
std::optional<std::uint16_t> ParseRawValue(std::string_view text);
