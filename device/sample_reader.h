#pragma once
// Takes samples off the serial port. Each call consumes every byte waiting,
// so samples never pile up behind the device; a half sample waits for its
// second byte. The newest complete sample is what the caller shows.

#include "sample_framer.h"

#include <QObject>
#include <array>
#include <cstdint>
#include <optional>

class TComPort;

struct TRawSample {
  std::uint8_t First = 0;   // high-order byte
  std::uint8_t Second = 0;  // low-order byte
};

class TSampleReader : public QObject {
  Q_OBJECT

 public:
  explicit TSampleReader(TComPort& port, QObject* parent = nullptr);

  // Reads everything waiting; the newest complete sample, if one was completed.
  std::optional<TRawSample> TakeNewest();

  // Complete samples taken since construction.
  std::uint64_t SamplesTaken() const { return samplesTaken_; }
  bool HasPendingByte() const { return framer_.HasPendingByte(); }

 private:
  TComPort& port_;
  TSampleFramer framer_;
  std::array<char, 4096> buffer_{};
  std::uint64_t samplesTaken_ = 0;
};
