#pragma once
// Cuts the device's byte stream into two-byte samples. The stream has no
// markers, so pairing rests on position alone: bytes may arrive in any
// pieces, and a lone byte waits for its partner instead of being dropped or
// paired with a stale value.

#include <cstddef>
#include <cstdint>
#include <optional>

class TSampleFramer {
 public:
  // Calls onSample(first, second) for every complete sample, in order.
  template <class OnSample>
  void Feed(const std::uint8_t* data, std::size_t size, OnSample&& onSample) {
    std::size_t next = 0;
    if (pending_ && size > 0) {
      onSample(*pending_, data[0]);
      pending_.reset();
      next = 1;
    }
    for (; next + 1 < size; next += 2) onSample(data[next], data[next + 1]);
    if (next < size) pending_ = data[next];
  }

  bool HasPendingByte() const { return pending_.has_value(); }
  void Reset() { pending_.reset(); }

 private:
  std::optional<std::uint8_t> pending_;
};
