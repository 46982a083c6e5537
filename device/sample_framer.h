#pragma once
// Cuts the device's byte stream into two-byte samples. The stream has no
// markers, so pairing rests on position alone: bytes may arrive in any
// pieces, and a lone byte waits for its partner instead of being dropped or
// paired with a stale value.

#include <cstddef>
#include <cstdint>

class TSampleFramer {
 public:
  // Calls onSample(first, second) for every complete sample, in order.
  template <class OnSample>
  void Feed(const std::uint8_t* data, std::size_t size, OnSample&& onSample) {
    std::size_t next = 0;
    if (hasPending_ && size > 0) {
      hasPending_ = false;
      onSample(pending_, data[0]);
      next = 1;
    }
    for (; next + 1 < size; next += 2) onSample(data[next], data[next + 1]);
    if (next < size) {
      pending_ = data[next];
      hasPending_ = true;
    }
  }

  bool HasPendingByte() const { return hasPending_; }
  void Reset() { hasPending_ = false; }

 private:
  std::uint8_t pending_ = 0;  // the first byte of a sample, when hasPending_
  bool hasPending_ = false;
};
