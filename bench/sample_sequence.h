#pragma once
// The bench's stream of raw values. It sweeps 0 to 1023 in steps of three
// counts, which is more than 0.01 V apart, so every sample's voltage text
// differs from its neighbours' and the text on screen tells which place in
// the sweep it came from. With the write time of every sample kept, that
// gives the delay from a write to the moment the value is shown.

#include <cstdint>
#include <optional>
#include <string>

namespace SampleSequence {

inline constexpr int kStep = 3;
inline constexpr int kLength = 1023 / kStep + 1;  // 342 values, 0 .. 1023

inline std::uint16_t RawAt(std::uint64_t sequence) {
  return std::uint16_t((sequence % kLength) * kStep);
}

// Place in the sweep (0 .. kLength-1) of a shown voltage text, either
// decimal separator; nullopt for a text the sweep never produces.
std::optional<int> PlaceOfText(const std::string& voltText);

// The newest sequence number below `written` that sits at `place`.
std::optional<std::uint64_t> NewestAt(int place, std::uint64_t written);

}  // namespace SampleSequence
