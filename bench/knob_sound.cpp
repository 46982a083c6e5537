/*
 * Records a sink while playing clicks into it, then turns the recording into a timeline. One
 * thread reads the monitor in blocking pieces and appends samples with their arrival times; the
 * other writes short pieces and picks up click requests through an atomic flag. The owner can
 * follow progress through atomics while both run, but the samples themselves are handed over only
 * by Finish(), which joins the threads and fits the line that converts between frame numbers and
 * monotonic time.
 */
#include "knob_sound.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kClickFrames = 48;  // the clicker's piece: 1 ms
constexpr std::int16_t kClickHeight = 24000;

pa_sample_spec StereoSpec() { return {PA_SAMPLE_S16LE, kKnobRate, 2}; }

// Prints the reason and returns null on failure. On success the caller owns the stream and frees
// it with pa_simple_free.
pa_simple* Connect(const std::string& server, const std::string& device, pa_stream_direction_t way,
                   const pa_buffer_attr& buffer, const char* name) {
  const pa_sample_spec format = StereoSpec();
  int error = 0;
  pa_simple* stream = pa_simple_new(server.c_str(), "pelk-bench-knob", way, device.c_str(), name,
                                    &format, nullptr, &buffer, &error);
  if (stream == nullptr) std::fprintf(stderr, "%s: %s\n", name, pa_strerror(error));
  return stream;
}

}  // namespace

std::int64_t MonotonicNowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t Recorded::FrameTimeNs(std::size_t index) const {
  return std::int64_t(originNs + double(index) * nsPerFrame);
}

std::size_t Recorded::FrameAt(std::int64_t ns) const {
  // Times at or before the origin map to frame 0, which also keeps a negative quotient from being
  // converted to an unsigned index. The result is capped at left.size(), one past the last frame.
  if (double(ns) <= originNs) return 0;
  return std::min(left.size(), std::size_t((double(ns) - originNs) / nsPerFrame));
}

// A least-squares slope gives the time per frame: arrivals 2,000,000 ns apart for 96 frames give
// about 20,833 ns. Fewer than two pieces leave the defaults, as a slope needs two points.
void Recorded::FitTimeBase() {
  const std::size_t pieces = pieceArrivalNs.size();
  if (pieces < 2) return;
  double meanX = 0, meanY = 0;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    // A piece arrives once its last frame is recorded, so piece 0 is paired with frame 96, not
    // with frame 0.
    meanX += double((piece + 1) * kPieceFrames) / double(pieces);
    meanY += double(pieceArrivalNs[piece] - pieceArrivalNs[0]) / double(pieces);
  }
  double covariance = 0, variance = 0;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    const double x = double((piece + 1) * kPieceFrames) - meanX;
    covariance += x * (double(pieceArrivalNs[piece] - pieceArrivalNs[0]) - meanY);
    variance += x * x;
  }
  nsPerFrame = covariance / variance;
  // Each arrival is traced back to frame 0 along the slope. A piece read 3 ms late gives an origin
  // 3 ms too late, so the smallest one wins.
  double least = 1e300;
  for (std::size_t piece = 0; piece < pieces; ++piece)
    least = std::min(least, double(pieceArrivalNs[piece]) -
                                double((piece + 1) * kPieceFrames) * nsPerFrame);
  originNs = least;
}

KnobListener::KnobListener(const std::string& server, const std::string& sink)
    : server_(server), sink_(sink) {
  recorder_ = std::thread([this] { Record(); });
  clicker_ = std::thread([this] { PlayClicks(); });
}

KnobListener::~KnobListener() {
  stop_ = true;
  if (recorder_.joinable()) recorder_.join();
  if (clicker_.joinable()) clicker_.join();
}

void KnobListener::Record() {
  pa_buffer_attr buffer{};
  buffer.maxlength = std::uint32_t(-1);
  // Four bytes per stereo frame: 384 bytes ask the server for 2 ms at a time.
  buffer.fragsize = kPieceFrames * 4;
  pa_simple* stream = Connect(server_, sink_ + ".monitor", PA_STREAM_RECORD, buffer, "listener");
  if (stream == nullptr) {
    ok_ = false;
    return;
  }
  std::vector<std::int16_t> piece(kPieceFrames * 2);
  while (!stop_) {
    int error = 0;
    if (pa_simple_read(stream, piece.data(), piece.size() * 2, &error) < 0) break;
    recorded_.pieceArrivalNs.push_back(MonotonicNowNs());
    double peak = 0;
    for (int frame = 0; frame < kPieceFrames; ++frame) {
      recorded_.left.push_back(piece[2 * frame]);
      recorded_.right.push_back(piece[2 * frame + 1]);
      peak = std::max(peak, std::abs(double(piece[2 * frame])));
    }
    // Stored before the frame count, so a thread that sees the new count also sees a peak at least
    // as recent.
    recentPeak_.store(peak, std::memory_order_release);
    frames_.store(recorded_.left.size(), std::memory_order_release);
  }
  pa_simple_free(stream);
}

// Writes a millisecond at a time into a stream that holds at most 4 ms:
// the write returns once the server has room, so a click asked for goes
// out about 4 to 5 ms after the asking.
void KnobListener::PlayClicks() {
  pa_buffer_attr buffer{};
  buffer.maxlength = std::uint32_t(-1);
  buffer.tlength = 4 * kClickFrames * 4;
  buffer.prebuf = std::uint32_t(-1);
  buffer.minreq = kClickFrames * 4;
  pa_simple* stream = Connect(server_, sink_, PA_STREAM_PLAYBACK, buffer, "reference clicks");
  if (stream == nullptr) {
    ok_ = false;
    return;
  }
  std::vector<std::int16_t> piece(kClickFrames * 2, 0);
  while (!stop_) {
    // Reading and clearing in one step loses no request made in between; several requests before
    // one piece merge into a single click.
    const bool click = clickWanted_.exchange(false, std::memory_order_acq_rel);
    // Samples are interleaved, so indexes 1 and 3 are the right channel of the first two frames.
    // The rest of the piece stays zero.
    piece[1] = piece[3] = click ? kClickHeight : 0;
    int error = 0;
    if (pa_simple_write(stream, piece.data(), piece.size() * 2, &error) < 0) break;
  }
  pa_simple_free(stream);
}

Recorded KnobListener::Finish() {
  stop_ = true;
  if (recorder_.joinable()) recorder_.join();
  if (clicker_.joinable()) clicker_.join();
  // Moved only after both joins, since the recorder appends to it until it ends.
  Recorded done = std::move(recorded_);
  done.FitTimeBase();
  if (std::getenv("PELK_KNOB_STEPS") != nullptr)
    std::fprintf(stderr, "sink clock: %.1f ppm against the system's\n",
                 (done.nsPerFrame * kKnobRate / 1e9 - 1.0) * 1e6);
  return done;
}
