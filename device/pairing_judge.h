#pragma once
// Decides, sample by sample, when the framer's pairing of bytes is wrong and
// must move on by one byte (a byte lost or added on the line, or a port
// opened in the middle of a sample).
//
// The device's converter has 10 bits, so in the right pairing every high
// byte is 0 to 3, and in the wrong one every low byte is (it is the true
// high byte). The pairing moves when of the last 16 samples at least 8 show
// a high byte above 3 and none a low byte above 3: the other pairing would
// then have shown only high bytes of 0 to 3.
//
// Values above 1023 look the same where their low byte is 0 to 3 (0x05 0x01
// is 1281, or 261 paired the other way). Two things tell them apart:
// - A value above 1023 that moves slowly gets there by a small step (at most
//   32 counts) from the sample before (0x04FF to 0x0500, 0x0504 to 0x0503),
//   and its high byte stays the same while the low byte stays 0 to 3. Such
//   a run is never moved, however long it lasts.
//   A wrongly paired 10-bit stream gets there by a jump (its high byte is
//   the true low byte), or changes its "high" byte as its reading moves.
// - A move made on a run with one high byte throughout (a steady value: the
//   port opened on it, or a step into it) is on trial: the pairing left
//   behind read that high byte above 3 all along. When the new pairing then
//   shows a high byte above 3 while its low byte is still that byte or next
//   to it, both pairings show high bytes above 3 on the same samples: the
//   stream carries values above 1023, and the move is taken back at once
//   (one more byte given up). A low byte further from it ends the trial:
//   the pairing left behind has jumped, which a value above 1023 moving
//   slowly never does.
//
// What stays out of reach: a steady value whose low byte is 0 to 3 in either
// reading (a wrong pairing stays until it moves), and a wrong pairing of
// values that stay above 1023 (both pairings show high bytes above 3),
// righted only once the values come below 5 V for 16 samples.

#include <bit>
#include <cstdint>
#include <cstdlib>

class TPairingJudge {
 public:
  // Takes one sample of the present pairing; true when the pairing is to
  // move on by one byte after it. The judge then takes the next sample as
  // one of the new pairing.
  bool AddShowsShift(std::uint8_t first, std::uint8_t second) {
    highsAbove_ = highsAbove_ * 2 + (first > kTop);
    lowsAbove_ = lowsAbove_ * 2 + (second > kTop);
    if (trialHigh_ != kNoTrial && TrialContradicted(first, second)) [[unlikely]] {
      TakeBack(first, second);
      return true;
    }
    const int value = first << 8 | second;
    if (second <= kTop) FollowRun(first, value);
    previous_ = value;
    // Cheapest first: in a well-paired stream the low mask is rarely 0.
    if ((lowsAbove_ & kWindow) != 0 || (highsAbove_ & kWindow) == 0) [[likely]]
      return false;
    if (runFromNeighbour_ && runOneHigh_) return false;  // a value above 1023 drifting
    if (std::popcount(highsAbove_ & kWindow) < kShiftEvidence) return false;
    Move();
    return true;
  }

 private:
  static constexpr std::uint32_t kWindow = 0xFFFF;  // the last 16 samples
  static constexpr int kShiftEvidence = 8;          // high bytes above 3 of the 16
  static constexpr std::uint8_t kTop = 3;           // the converter's highest high byte
  static constexpr int kNeighbourStep = 32;         // counts from one sample to the next
  static constexpr int kNoValue = -0x10000;         // far from every value
  static constexpr std::uint8_t kNoTrial = 0;

  // Runs are samples in a row whose low byte is 0 to 3; bit 1 of the low
  // mask says whether the one before this had a low byte above 3.
  void FollowRun(std::uint8_t first, int value) {
    if (lowsAbove_ & 2) {
      runHigh_ = first;
      runOneHigh_ = first > kTop;
      runFromNeighbour_ = std::abs(value - previous_) <= kNeighbourStep;
    } else if (first != runHigh_) {
      runOneHigh_ = false;
    }
  }

  bool TrialContradicted(std::uint8_t first, std::uint8_t second) {
    if (std::abs(int(second) - int(trialHigh_)) > 1) {
      trialHigh_ = kNoTrial;
      return false;
    }
    return first > kTop;
  }

  void Move() {
    trialHigh_ = runOneHigh_ ? runHigh_ : kNoTrial;
    StartAfresh(kNoValue);
  }

  // Back in the pairing the value above 1023 showed. This sample read the
  // other way round is the nearest to the sample before the next one (whose
  // low byte is given up), so that a run there goes on being held.
  void TakeBack(std::uint8_t first, std::uint8_t second) {
    trialHigh_ = kNoTrial;
    StartAfresh(second << 8 | first);
  }

  // The new pairing shows 16 samples of its own before it can move again:
  // its low bytes count as above 3 until that many have said otherwise.
  void StartAfresh(int previous) {
    highsAbove_ = 0;
    lowsAbove_ = kWindow;
    previous_ = previous;
  }

  // Bit n of each mask: the sample n samples back.
  std::uint32_t highsAbove_ = 0;
  std::uint32_t lowsAbove_ = kWindow;
  int previous_ = kNoValue;  // the last sample's value in this pairing
  std::uint8_t runHigh_ = 0;
  // On trial, the high byte the pairing left behind showed (above 3).
  std::uint8_t trialHigh_ = kNoTrial;
  bool runOneHigh_ = false;        // one high byte, above 3, all through the run
  bool runFromNeighbour_ = false;  // the run began a small step from the sample before
};
