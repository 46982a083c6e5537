/*
 * Runs parecord as a child process and collects its stereo output as a growing array of
 * left-channel samples, which the measuring methods then read by sample index. New data comes in
 * only while Qt handles the process's output, in the event loop or inside Started(), so a test
 * must let events run for the recording to grow.
 */
#include "sink_recording.h"

#include "sound_server.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kStartTimeoutMs = 10000;

}  // namespace

SinkRecording::SinkRecording(const NullSinkServer& server, int latencyMs) {
  // Connected before the start, so that the first output already has its handler.
  QObject::connect(&recorder_, &QProcess::readyReadStandardOutput, &recorder_,
          [this] { KeepLeftChannel(recorder_.readAllStandardOutput()); });
  recorder_.start("parecord", {"--server=" + server.Address(), "--device=" + server.MonitorSource(),
                               "--raw", "--format=s16le", "--channels=2",
                               QString("--rate=%1").arg(kRate),
                               QString("--latency-msec=%1").arg(latencyMs)});
}

SinkRecording::~SinkRecording() { StopProcess(recorder_); }

// A chunk from the pipe may end inside a 4-byte frame, so the rest waits for the next one: of 10
// bytes, two frames give 4 bytes of left channel and 2 bytes stay pending.
void SinkRecording::KeepLeftChannel(const QByteArray& stereo) {
  pending_.append(stereo);
  const qsizetype frames = pending_.size() / 4;
  for (qsizetype frame = 0; frame < frames; ++frame) recorded_.append(pending_.constData() + 4 * frame, 2);
  pending_.remove(0, frames * 4);
}

bool SinkRecording::Started() {
  QDeadlineTimer deadline(kStartTimeoutMs);
  // Waiting emits readyRead, whose handler fills the recording and so ends the loop. A recorder
  // that has exited ends it early. The timeout is kept at 1 ms or more because a negative one
  // would wait without limit.
  while (Samples() == 0 && !deadline.hasExpired() && recorder_.state() != QProcess::NotRunning)
    recorder_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
  return Samples() > 0;
}

// The index must lie in 0 .. Samples() - 1. Bytes 00 80 give -32768, whose absolute value fits
// because it is taken as an int.
int SinkRecording::Magnitude(qint64 index) const {
  const auto low = quint8(recorded_[2 * index]);
  const auto high = quint8(recorded_[2 * index + 1]);
  return std::abs(int(qint16(quint16(low | (high << 8)))));
}

// Windows overlap by half, so a short sound cut by one window's edge lies further inside the next:
// with a window of 480 they start at 0, 240, 480. A tail shorter than a window is left out, and 0
// comes back if no whole window fits.
double SinkRecording::LoudestWindow(qint64 from, qint64 window) const {
  double loudest = 0.0;
  for (qint64 start = from; start + window <= Samples(); start += window / 2) {
    double energy = 0.0;
    for (qint64 index = start; index < start + window; ++index)
      energy += double(Magnitude(index)) * Magnitude(index);
    loudest = std::max(loudest, std::sqrt(energy / double(window)));
  }
  return loudest;
}

// An end past the recording is cut back to it, and an empty range gives 0 instead of a division by
// zero. The start is not adjusted and must not be negative.
double SinkRecording::Rms(qint64 from, qint64 to) const {
  to = std::min(to, Samples());
  double energy = 0.0;
  for (qint64 index = from; index < to; ++index) energy += double(Magnitude(index)) * Magnitude(index);
  return to > from ? std::sqrt(energy / double(to - from)) : 0.0;
}

// The result is the window's start, not the sound's exact onset, which may lie later within that
// window.
std::optional<qint64> SinkRecording::FirstWindowAbove(qint64 from, qint64 window,
                                                     double level) const {
  for (qint64 start = std::max<qint64>(from, 0); start + window <= Samples(); start += window / 2)
    if (Rms(start, start + window) > level) return start;
  return std::nullopt;
}

int SinkRecording::Peak(qint64 from, qint64 to) const {
  int peak = 0;
  for (qint64 index = from; index < std::min(to, Samples()); ++index)
    peak = std::max(peak, Magnitude(index));
  return peak;
}

std::optional<qint64> SinkRecording::FirstAbove(qint64 from, int threshold) const {
  for (qint64 index = from; index < Samples(); ++index)
    if (Magnitude(index) > threshold) return index;
  return std::nullopt;
}

// Reading empties the buffer, so a second call returns only what was written since.
QString SinkRecording::Errors() {
  return QString::fromLocal8Bit(recorder_.readAllStandardError());
}
