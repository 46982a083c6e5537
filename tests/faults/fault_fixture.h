#pragma once
// Pieces of the fault and load runs: the device pouring samples from a
// thread of its own, a heartbeat that shows whether the event loop is
// running, and what the process uses.

#include "pseudo_terminal.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <thread>

// Raw value of the k-th sample poured. The values run through the whole
// range the converter gives (0 .. 1023) in a scrambled order, so that both
// bytes vary and the last one sent sets a distinctive text and bar.
std::uint16_t PouredValue(std::uint64_t k);

// The two bytes of `raw` as the device sends them, high-order byte first.
QByteArray WireBytes(std::uint16_t raw);

struct PourPlan {
  double samplesPerSecond = 0;  // 0: as fast as the line takes them
  std::uint64_t samples = 0;    // how many to send in all
  bool loneByteAtEnd = false;   // then the first byte of one more sample
  bool hangUpAtEnd = false;     // then the device goes away at once
};

// Plays a device that sends samples at a steady rate, catching up in bursts
// when the program has fallen behind (the line then holds the writer back,
// as a full serial queue would). Starts at once; stops when destroyed.
class SamplePour {
 public:
  SamplePour(PseudoTerminal& device, PourPlan plan);
  ~SamplePour();
  SamplePour(const SamplePour&) = delete;
  SamplePour& operator=(const SamplePour&) = delete;

  bool Finished() const { return finished_.load(); }
  // Complete samples the line has taken so far.
  std::uint64_t Sent() const { return bytesOut_.load() / 2; }
  // The raw value of the last sample of the plan.
  std::uint16_t LastValue() const { return PouredValue(plan_.samples - 1); }
  // Seconds from the start to the last byte (so far, while running).
  double Seconds() const;
  // CPU time the pour's own thread used; known once it has finished.
  double WriterCpuSeconds() const { return writerCpuSeconds_.load(); }

 private:
  void Run();
  void PourSamples();
  bool WriteUpTo(std::uint64_t bytesDue);
  bool WaitForRoom();

  PseudoTerminal& device_;
  const PourPlan plan_;
  QElapsedTimer clock_;
  std::atomic<std::uint64_t> bytesOut_{0};
  std::atomic<qint64> lastByteNs_{0};
  std::atomic<double> writerCpuSeconds_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// Counts the passes of a 10 ms timer: it keeps counting only while the event
// loop is free to run it.
class Heartbeat : public QObject {
 public:
  Heartbeat();
  int Beats() const { return beats_; }
  // The longest time between two beats so far, in milliseconds.
  qint64 LongestGapMs() const { return longestGapMs_; }

 private:
  QTimer timer_;
  QElapsedTimer sinceLast_;
  int beats_ = 0;
  qint64 longestGapMs_ = 0;
};

// Resident memory of this process (VmRSS), in KiB; -1 if unknown.
long ResidentKiB();
