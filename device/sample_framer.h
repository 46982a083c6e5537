#pragma once
// Cuts the device's byte stream into two-byte samples. The stream has no
// markers, so pairing rests on position: bytes may arrive in any pieces, and
// a lone byte waits for its partner instead of being dropped or paired with
// a stale value.
//
// A byte lost or added on the line, or a port opened in the middle of a
// sample, would shift the pairing for good. The device's converter has 10
// bits, so in the right pairing every high byte is 0 to 3, and in the wrong
// one every low byte is (it is the true high byte). The pairing moves on by
// one byte, giving that byte up, when of the last 16 samples at least 8 show
// a high byte above 3 and none a low byte above 3: the other pairing would
// then have shown only high bytes of 0 to 3. A stream whose two bytes both go
// above 3 at times (values above 1023 that vary, or 0xFF 0xFF), or whose high
// bytes stay within 0 to 3, is never moved. Values alone cannot tell a
// steady stream whose low bytes also stay within 0 to 3 (0x02 0x00 is 512,
// or 2 paired the other way): it stays as it is. The other way round, values
// above 1023 whose low bytes stay within 0 to 3 for 16 samples (a steady
// 1024, 0x04 0x00) look shifted and are moved; a 10-bit converter sends none.

#include <bit>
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
    Evidence evidence = evidence_;
    std::size_t next = 0;
    if (skipNext_) {
      skipNext_ = false;
      next = 1;
    } else if (hasPending_) {
      hasPending_ = false;
      next = 1;
      onSample(pending_, data[0]);
      if (evidence.AddShowsShift(pending_, data[0])) GiveUpOne(evidence, next, size);
    }
    while (next + 1 < size) {
      const std::uint8_t first = data[next], second = data[next + 1];
      onSample(first, second);
      next += 2;
      if (evidence.AddShowsShift(first, second)) [[unlikely]]
        GiveUpOne(evidence, next, size);
    }
    if (next < size) {
      pending_ = data[next];
      hasPending_ = true;
    }
    evidence_ = evidence;
  }

  bool HasPendingByte() const { return hasPending_; }
  // Times the pairing has moved on by one byte since construction.
  std::uint64_t Shifts() const { return shifts_; }
  void Reset() {
    hasPending_ = false;
    skipNext_ = false;
    evidence_ = Evidence{};
  }

 private:
  // What the last 16 samples of the present pairing showed: bit n of each
  // mask, the sample n samples back. A fresh pairing must show 16 samples
  // of its own before it can move: its low bytes count as above 3 until
  // that many have said otherwise.
  struct Evidence {
    static constexpr std::uint32_t kWindow = 0xFFFF;
    static constexpr int kShiftEvidence = 8;  // high bytes above 3 of the 16
    static constexpr std::uint8_t kHighestConverterHighByte = 3;

    // Takes one sample; true when the pairing is to move on after it.
    bool AddShowsShift(std::uint8_t first, std::uint8_t second) {
      highsAbove = highsAbove * 2 + (first > kHighestConverterHighByte);
      lowsAbove = lowsAbove * 2 + (second > kHighestConverterHighByte);
      // Cheapest first: in a well-paired stream one of the masks is rarely 0.
      return (lowsAbove & kWindow) == 0 && (highsAbove & kWindow) != 0 &&
             std::popcount(highsAbove & kWindow) >= kShiftEvidence;
    }

    std::uint32_t highsAbove = 0;
    std::uint32_t lowsAbove = kWindow;
  };

  void GiveUpOne(Evidence& evidence, std::size_t& next, std::size_t size) {
    ++shifts_;
    evidence = Evidence{};
    if (next < size)
      ++next;
    else
      skipNext_ = true;
  }

  std::uint8_t pending_ = 0;  // the first byte of a sample, when hasPending_
  bool hasPending_ = false;
  bool skipNext_ = false;     // the next byte to arrive is given up
  Evidence evidence_;
  std::uint64_t shifts_ = 0;
};
