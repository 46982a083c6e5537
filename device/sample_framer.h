#pragma once
// Cuts the device's byte stream into two-byte samples. The stream has no
// markers, so pairing rests on position: bytes may arrive in any pieces, and
// a lone byte waits for its partner instead of being dropped or paired with
// a stale value.
//
// A byte lost or added on the line, or a port opened in the middle of a
// sample, would shift the pairing for good: TPairingJudge says when to move
// it on by one byte, which is then given up.

#include "pairing_judge.h"

#include <cstddef>
#include <cstdint>

class TSampleFramer {
 public:
  // Calls onSample(first, second) for every complete sample, in order.
  template <class OnSample>
  void Feed(const std::uint8_t* data, std::size_t size, OnSample&& onSample) {
    if (size == 0) return;
    // A local copy, which the compiler can keep in registers whatever
    // onSample writes to.
    TPairingJudge judge = judge_;
    std::size_t next = 0;
    if (skipNext_) {
      skipNext_ = false;
      next = 1;
    } else if (hasPending_) {
      hasPending_ = false;
      next = 1;
      onSample(pending_, data[0]);
      if (judge.AddShowsShift(pending_, data[0])) GiveUpOne(next, size);
    }
    while (next + 1 < size) {
      const std::uint8_t first = data[next], second = data[next + 1];
      onSample(first, second);
      next += 2;
      if (judge.AddShowsShift(first, second)) [[unlikely]]
        GiveUpOne(next, size);
    }
    if (next < size) {
      pending_ = data[next];
      hasPending_ = true;
    }
    judge_ = judge;
  }

  bool HasPendingByte() const { return hasPending_; }
  // Times the pairing has moved on by one byte since construction.
  std::uint64_t Shifts() const { return shifts_; }
  void Reset() {
    hasPending_ = false;
    skipNext_ = false;
    judge_ = TPairingJudge{};
  }

 private:
  void GiveUpOne(std::size_t& next, std::size_t size) {
    ++shifts_;
    if (next < size)
      ++next;
    else
      skipNext_ = true;
  }

  std::uint8_t pending_ = 0;  // the first byte of a sample, when hasPending_
  bool hasPending_ = false;
  bool skipNext_ = false;     // the next byte to arrive is given up
  TPairingJudge judge_;
  std::uint64_t shifts_ = 0;
};
