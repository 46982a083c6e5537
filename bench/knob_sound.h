#pragma once
// The listener's side of the knob benchmark: records what a PulseAudio
// sink plays (its monitor, stereo 16-bit at 48 kHz) in 2 ms pieces, each
// piece's arrival taken on CLOCK_MONOTONIC, and plays reference clicks into
// the same sink from a low-latency stream of its own, on the right channel
// only, so that right minus left is the clicks alone.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

inline constexpr int kKnobRate = 48000;
inline constexpr int kPieceFrames = 96;  // 2 ms

struct Recorded {
  std::vector<std::int16_t> left, right;
  std::vector<std::int64_t> pieceArrivalNs;  // one per piece of kPieceFrames
  // Monotonic time of frame `index`: a straight line through the pieces'
  // arrivals (the sink's clock may run a little off the system's), moved
  // down to the least delayed piece (a late read only makes a piece later).
  std::int64_t FrameTimeNs(std::size_t index) const;
  std::size_t FrameAt(std::int64_t ns) const;
  void FitTimeBase();
  double originNs = 0, nsPerFrame = 1e9 / 48000;
};

class KnobListener {
 public:
  KnobListener(const std::string& server, const std::string& sink);
  ~KnobListener();
  KnobListener(const KnobListener&) = delete;
  KnobListener& operator=(const KnobListener&) = delete;

  bool Running() const { return ok_; }
  // Asks for a click in the clicker's next millisecond of sound.
  void Click() { clickWanted_.store(true, std::memory_order_release); }
  // Stops both streams; the recording is complete afterwards.
  Recorded Finish();
  // Frames recorded so far (read from another thread).
  std::size_t FramesSoFar() const { return frames_.load(std::memory_order_acquire); }
  // Newest recorded left-channel frames, for waiting on a first sound.
  double RecentLeftPeak() const { return recentPeak_.load(std::memory_order_acquire); }

 private:
  void Record();
  void PlayClicks();

  std::string server_, sink_;
  std::atomic<bool> stop_{false}, clickWanted_{false};
  std::atomic<std::size_t> frames_{0};
  std::atomic<double> recentPeak_{0};
  bool ok_ = true;
  Recorded recorded_;
  std::thread recorder_, clicker_;
};

std::int64_t MonotonicNowNs();
