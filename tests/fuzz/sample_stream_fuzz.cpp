// Coverage-guided fuzzing of the byte stream as the device link receives it:
// any bytes, cut into any pieces, go through TSampleFramer and DecodeSample,
// and every result is checked against the pairs of the whole stream, paired
// anew by one byte where the stream shows it was paired the wrong way.
//
// Input layout (so that the fuzzer itself chooses how the stream is cut):
//   byte 0      low 4 bits: number of chunk lengths that follow (0..15);
//               bits 4-5: decimal separator (".", ",", "" or U+066B)
//   next bytes  chunk lengths, used in turn over and over; 0 is an empty read
//   the rest    the bytes as they arrive from the device
// With no lengths, or lengths that are all 0, the rest arrives in one piece.

#include "reading.h"
#include "sample_framer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, std::size_t sampleIndex) {
  std::fprintf(stderr, "sample stream property violated at sample %zu: %s\n", sampleIndex, what);
  std::abort();
}

void Check(bool holds, const char* what, std::size_t sampleIndex) {
  if (!holds) Fail(what, sampleIndex);
}

struct FuzzInput {
  std::string_view separator;
  std::vector<std::size_t> chunkLengths;
  const std::uint8_t* stream = nullptr;
  std::size_t streamSize = 0;
};

FuzzInput ParseInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kSeparators[] = {".", ",", "", "\xD9\xAB"};
  FuzzInput input;
  if (size == 0) return input;
  const std::size_t lengthCount = std::min<std::size_t>(data[0] & 0x0F, size - 1);
  input.separator = kSeparators[(data[0] >> 4) & 0x03];
  input.chunkLengths.assign(data + 1, data + 1 + lengthCount);
  input.stream = data + 1 + lengthCount;
  input.streamSize = size - 1 - lengthCount;
  return input;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// VoltText is whole volts (no sign, no leading zero, at most three digits),
// the separator, and exactly two decimals, and it is Volts rounded to three
// significant digits.
void CheckVoltText(const TReading& reading, std::string_view separator, std::size_t index) {
  const std::string_view shown = separator.empty() ? std::string_view(".") : separator;
  const std::string& text = reading.VoltText;
  const std::size_t at = text.find(shown);
  Check(at != std::string::npos, "VoltText lacks the decimal separator", index);
  Check(at >= 1 && at <= 3, "VoltText has 1 to 3 whole digits", index);
  Check(text.size() == at + shown.size() + 2, "VoltText has exactly two decimals", index);
  long long hundredths = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i >= at && i < at + shown.size()) continue;
    Check(IsDigit(text[i]), "VoltText holds only digits around the separator", index);
    hundredths = hundredths * 10 + (text[i] - '0');
  }
  Check(at == 1 || text[0] != '0', "VoltText has no leading zero", index);
  // One unit in the third significant digit, in hundredths of a volt.
  const long long step = reading.Volts < 10.0 ? 1 : reading.Volts < 100.0 ? 10 : 100;
  Check(hundredths % step == 0, "VoltText keeps three significant digits", index);
  const double error = std::fabs(double(hundredths) / 100.0 - reading.Volts);
  Check(error <= double(step) / 200.0 + 1e-9, "VoltText is Volts rounded to nearest", index);
}

void CheckReading(const TReading& reading, std::uint8_t high, std::uint8_t low,
                  std::string_view separator, std::size_t index) {
  const unsigned raw = high * 256u + low;
  Check(reading.Raw == raw, "Raw is the high byte first", index);
  Check(reading.Volts == double(raw * 5u) / 1023.0, "Volts is Raw * 5 / 1023", index);
  Check(reading.Level >= 0 && reading.Level <= 6406, "Level is in 0..6406", index);
  // Nearest integer to raw * 100 / 1023, in integers (1023 is odd: no ties).
  Check(reading.Level == std::int32_t((raw * 200u + 1023u) / 2046u), "Level is rounded", index);
  CheckVoltText(reading, separator, index);
}

// Feeds the stream piece by piece and checks each sample as it comes out.
// Samples follow the stream's pairs in order, except that the pairing moves
// on by one byte, giving that byte up, right after a sample that
// - ends 16 since the last move in which no low byte was above 3 and at
//   least 8 high bytes were (a stream only a wrongly paired 10-bit converter
//   sends), unless those samples lie in a run of low bytes 0 to 3 that began
//   at most 32 counts from the sample before it and kept one high byte above
//   3 throughout (a value above 1023 drifting); or
// - shows a high byte above 3 while a move made on such a run with one high
//   byte H is on trial and its low byte is H or next to it (the move is taken
//   back, and the run goes on with that low byte as its high byte). A low
//   byte further from H ends the trial.
class StreamChecker {
 public:
  explicit StreamChecker(const FuzzInput& input) : input_(input) {}

  void FeedPiece(std::size_t length) {
    // A heap copy of exactly this size: reading past the piece is caught.
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[length]);
    std::copy(input_.stream + fed_, input_.stream + fed_ + length, piece.get());
    fed_ += length;
    framer_.Feed(piece.get(), length,
                 [this](std::uint8_t first, std::uint8_t second) { OnSample(first, second); });
    // Bytes not yet in a sample nor given up; -1 when a byte to give up is still to come.
    const long waiting = long(fed_) - long(Accounted());
    Check(waiting >= -1 && waiting <= 1, "at most one byte is left waiting", samples_);
    Check(waiting >= 0 || shiftJustMade_, "a byte is owed only right after a move", samples_);
    Check(framer_.HasPendingByte() == (waiting == 1), "a lone byte is kept, no other", samples_);
    Check(framer_.Shifts() == shifts_, "the pairing moves exactly when the rule says", samples_);
  }

  void CheckEnd() const {
    Check(input_.streamSize + 1 >= Accounted() && input_.streamSize <= Accounted() + 1,
          "every complete pair is decoded once", samples_);
  }

 private:
  std::size_t Accounted() const { return 2 * samples_ + shifts_; }

  void OnSample(std::uint8_t first, std::uint8_t second) {
    const std::size_t index = samples_++;
    Check(Accounted() <= fed_, "a sample is made only from two bytes received", index);
    const std::size_t at = 2 * index + shifts_;
    const std::uint8_t high = input_.stream[at];
    const std::uint8_t low = input_.stream[at + 1];
    Check(first == high && second == low, "samples follow the stream's pairs in order", index);
    CheckReading(DecodeSample(first, second, input_.separator), high, low, input_.separator,
                 index);
    TakeEvidence(high, low);
  }

  using Sample = std::pair<std::uint8_t, std::uint8_t>;  // high byte, low byte

  struct Run {
    std::uint8_t high = 0;
    bool oneHigh = false;
    bool fromNeighbour = false;
  };

  void TakeEvidence(std::uint8_t high, std::uint8_t low) {
    shiftJustMade_ = false;
    if (trialHigh_ && std::abs(low - *trialHigh_) > 1) trialHigh_.reset();
    if (trialHigh_ && high > 3) {
      Moved(low << 8 | high);
      return;
    }
    sinceShift_.push_back({high, low});
    if (!ShowsWrongTenBitPairing()) return;
    const Run run = RunNow();
    if (run.fromNeighbour && run.oneHigh) return;
    const std::optional<std::uint8_t> trial =
        run.oneHigh ? std::optional<std::uint8_t>(run.high) : std::nullopt;
    Moved(std::nullopt);
    trialHigh_ = trial;
  }

  bool ShowsWrongTenBitPairing() const {
    if (sinceShift_.size() < 16) return false;
    int highsAbove = 0;
    for (std::size_t i = sinceShift_.size() - 16; i < sinceShift_.size(); ++i) {
      if (sinceShift_[i].second > 3) return false;
      highsAbove += sinceShift_[i].first > 3;
    }
    return highsAbove >= 8;
  }

  // The run of low bytes 0 to 3 that the newest sample ends.
  Run RunNow() const {
    std::size_t start = sinceShift_.size();
    while (start > 0 && sinceShift_[start - 1].second <= 3) --start;
    const std::optional<int> before =
        start > 0 ? std::optional<int>(ValueOf(sinceShift_[start - 1])) : beforeFirst_;
    Run run;
    run.high = sinceShift_[start].first;
    run.fromNeighbour = before && std::abs(ValueOf(sinceShift_[start]) - *before) <= 32;
    run.oneHigh = run.high > 3 && std::all_of(sinceShift_.begin() + std::ptrdiff_t(start), sinceShift_.end(),
                                              [&](const Sample& sample) { return sample.first == run.high; });
    return run;
  }

  static int ValueOf(const Sample& sample) { return sample.first << 8 | sample.second; }

  void Moved(std::optional<int> beforeFirst) {
    ++shifts_;
    shiftJustMade_ = true;
    sinceShift_.clear();
    trialHigh_.reset();
    beforeFirst_ = beforeFirst;
  }

  const FuzzInput& input_;
  TSampleFramer framer_;
  std::size_t fed_ = 0;
  std::size_t samples_ = 0;
  std::size_t shifts_ = 0;
  bool shiftJustMade_ = false;
  std::vector<Sample> sinceShift_;
  std::optional<std::uint8_t> trialHigh_;       // the high byte a move on trial left behind
  std::optional<int> beforeFirst_;  // the value counted as before the first sample since the move
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzInput input = ParseInput(data, size);
  StreamChecker checker(input);
  std::size_t fed = 0;
  bool progressInCycle = false;
  for (std::size_t turn = 0; fed < input.streamSize && !input.chunkLengths.empty(); ++turn) {
    const std::size_t slot = turn % input.chunkLengths.size();
    if (slot == 0 && turn > 0 && !progressInCycle) break;  // only empty reads: stop cutting
    if (slot == 0) progressInCycle = false;
    const std::size_t length = std::min(input.chunkLengths[slot], input.streamSize - fed);
    checker.FeedPiece(length);
    fed += length;
    progressInCycle = progressInCycle || length > 0;
  }
  if (fed < input.streamSize) checker.FeedPiece(input.streamSize - fed);
  checker.CheckEnd();
  return 0;
}
