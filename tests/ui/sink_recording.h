#pragma once
// Records what a NullSinkServer's sink plays, with parecord on the sink's
// monitor, as 16-bit samples of its left channel at a fixed rate: a mono
// stream plays there at its own level on either server (folded into one
// channel, PipeWire adds the two, PulseAudio averages them). Marks taken while it runs
// say how much had been recorded at a moment, so that what came after it
// can be looked at alone.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <optional>

class NullSinkServer;

class SinkRecording {
 public:
  static constexpr int kRate = 48000;

  // A short latency by default, so that marks and sound line up within a
  // few ms; on PipeWire a recorder's latency also bounds the graph's quantum.
  explicit SinkRecording(const NullSinkServer& server, int latencyMs = 5);
  ~SinkRecording();
  SinkRecording(const SinkRecording&) = delete;
  SinkRecording& operator=(const SinkRecording&) = delete;

  // Waits, bounded, until the recorder delivers sound (silence included).
  bool Started();
  // Samples recorded so far.
  qint64 Samples() const { return recorded_.size() / 2; }
  // Absolute value of one recorded sample, 0 .. 32768.
  int Magnitude(qint64 index) const;
  // The loudest of `window` samples at a time from `from` on, as a root
  // mean square over the window, 0 .. 32768.
  double LoudestWindow(qint64 from, qint64 window) const;
  // Where the first window of `window` samples from `from` on (at half-window
  // steps) has a root mean square above `level`, if any.
  std::optional<qint64> FirstWindowAbove(qint64 from, qint64 window, double level) const;
  // Root mean square of the samples from `from` up to `to`, 0 .. 32768.
  double Rms(qint64 from, qint64 to) const;
  // The largest magnitude from `from` up to `to`.
  int Peak(qint64 from, qint64 to) const;
  // The first sample from `from` on above `threshold`, if any.
  std::optional<qint64> FirstAbove(qint64 from, int threshold) const;
  QString Errors();

 private:
  void KeepLeftChannel(const QByteArray& stereo);

  QProcess recorder_;
  QByteArray pending_;  // stereo frames not yet split
  QByteArray recorded_;
};
