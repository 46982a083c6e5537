/*
 * Describes received command bytes and parses typed sample values, keeping no state between calls;
 * bad input text yields an empty result, not an exception.
 */
#include "device_wire.h"

#include <charconv>
#include <cstdio>

std::string DescribeReceivedByte(std::uint8_t byte) {
  if (byte == '1') return "LED on";
  if (byte == '2') return "LED off";
  char text[32];
  std::snprintf(text, sizeof text, "unexpected byte 0x%02X", unsigned(byte));
  return text;
}

std::optional<std::uint16_t> ParseRawValue(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit, so "12a" gives 12 with end short of the text; 70000
  // parses but is above 65535.
  if (error != std::errc() || end != text.data() + text.size() || value > 0xFFFF)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}
