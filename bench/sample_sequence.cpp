/*
 * Turns a shown voltage text back into its place in the sweep, and a place into the latest
 * sequence number written there.
 */
#include "sample_sequence.h"

#include "reading.h"

#include <algorithm>
#include <unordered_map>

namespace SampleSequence {

namespace {

const std::unordered_map<std::string, int>& PlaceByText() {
  static const auto table = [] {
    std::unordered_map<std::string, int> places;
    for (int place = 0; place < kLength; ++place) {
      const std::uint16_t raw = RawAt(std::uint64_t(place));
      // If two values decoded to the same text, emplace would keep the earlier place.
      places.emplace(DecodeSample(std::uint8_t(raw >> 8), std::uint8_t(raw & 0xFF)).VoltText, place);
    }
    return places;
  }();
  return table;
}

}  // namespace

std::optional<int> PlaceOfText(const std::string& voltText) {
  std::string text = voltText;
  std::replace(text.begin(), text.end(), ',', '.');
  const auto& places = PlaceByText();
  const auto found = places.find(text);
  if (found == places.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint64_t> NewestAt(int place, std::uint64_t written) {
  if (place < 0 || written <= std::uint64_t(place)) return std::nullopt;
  const std::uint64_t last = written - 1;
  // The check above keeps last at or beyond place, so the unsigned subtraction cannot wrap. Place
  // 5 with 700 written: 699 - 694 % 342 = 689.
  return last - (last - std::uint64_t(place)) % kLength;
}

}  // namespace SampleSequence
