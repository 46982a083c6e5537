#pragma once
// Plays the device: writes the bench's sample sequence to a pseudo-terminal
// master at a fixed rate from a thread of its own, and keeps the moment each
// sample was handed to the kernel. Below 10,000 samples per second every
// sample is written on its own, as a serial line delivers them; above that
// the samples due are written every 100 microseconds in one piece. Before
// each write it looks at how many bytes the program has left unread.

#include "run_stats.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

class BenchPty;

class PacedWriter {
 public:
  // `onFinished` runs on the writer's thread after the last write.
  PacedWriter(const BenchPty& pty, double samplesPerSecond, double seconds,
              std::function<void()> onFinished);
  ~PacedWriter();
  PacedWriter(const PacedWriter&) = delete;
  PacedWriter& operator=(const PacedWriter&) = delete;

  void Start();
  void Join();

  // Samples whose write has begun; their write times are readable.
  std::uint64_t Started() const { return started_.load(std::memory_order_acquire); }
  // Steady-clock time in nanoseconds at which sample `sequence` was written.
  std::int64_t WrittenAtNs(std::uint64_t sequence) const { return writtenAt_[sequence]; }

  // After Join(): the writer thread's own CPU time, its run time, and
  // whether it had to wait for room in the pseudo-terminal (the reader lagged).
  CpuTime Cpu() const { return cpu_; }
  double RunSeconds() const { return runSeconds_; }
  bool EverBlocked() const { return everBlocked_; }
  // The most bytes found waiting for the program just before a write.
  long PeakQueued() const { return peakQueued_; }

 private:
  void Run();
  void WriteSamples(std::uint64_t first, std::uint64_t count);

  const BenchPty& pty_;
  double rate_;
  double seconds_;
  std::function<void()> onFinished_;
  std::vector<std::int64_t> writtenAt_;
  std::atomic<std::uint64_t> started_{0};
  std::thread thread_;
  CpuTime cpu_;
  double runSeconds_ = 0;
  bool everBlocked_ = false;
  long peakQueued_ = 0;
};

// Steady-clock now in nanoseconds, the clock the write times are kept in.
std::int64_t SteadyNowNs();
