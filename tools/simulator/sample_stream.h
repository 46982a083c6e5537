#pragma once
// Streams samples into the line at a steady rate. A timer ticks about every
// millisecond (less often at low rates) and each tick writes every sample that
// has come due since the start, so rates far above the tick rate work.
//
// The stream never drops or splits a sample (but for the one stray byte it
// is asked to add). When the line is full (nobody is
// reading the far end, or not fast enough) it stops and waits for the line to
// take bytes again, without blocking and without spinning; afterwards it goes
// on from where it stood rather than sending the missed time in one burst.

#include <QElapsedTimer>
#include <QObject>
#include <QByteArray>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

class QSocketNotifier;

class SampleStream : public QObject {
  Q_OBJECT

 public:
  // Puts the next raw value in its argument; false when none is ready now.
  using Source = std::function<bool(std::uint16_t&)>;

  SampleStream(int lineFd, unsigned rate, Source source, QObject* parent = nullptr);

  void Start();
  // One byte more on the line, once, before sample number `samples` (0:
  // before the first), as a glitch on the line would add it.
  void AddStrayByteAfter(std::uint64_t samples) { strayByteAfter_ = samples; }

 signals:
  // Every sample the source had is on the line.
  void RanDry();
  // Writing failed for good; the message says why.
  void Failed(const QString& message);

 private:
  void Tick();
  std::uint64_t DueCount() const;
  void RestartClock(std::uint64_t dueNow);
  bool TakeDueSamples();  // false when the source had nothing
  bool Flush();  // false while the line is full or broken
  void WaitForRoom();
  void RoomAvailable();

  int lineFd_;
  unsigned rate_;
  Source source_;
  QTimer ticker_;
  QSocketNotifier* roomNotifier_;
  QElapsedTimer sinceOrigin_;
  std::uint64_t originCount_ = 0;  // samples due when sinceOrigin_ started
  std::uint64_t sent_ = 0;
  QByteArray pending_;  // encoded, not yet taken by the line
  bool failed_ = false;
  std::optional<std::uint64_t> strayByteAfter_;
};
