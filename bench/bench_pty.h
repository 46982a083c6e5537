#pragma once
// A raw pseudo-terminal pair for the benchmarks. The bench writes samples to
// the master side; the program under measurement opens the slave by its path.
// The bench keeps a slave descriptor of its own, so that writes never fail for
// want of a reader and so that it can count the bytes the program has not yet
// taken from the kernel.

#include <string>

class BenchPty {
 public:
  BenchPty();  // aborts the bench if no pair can be had
  ~BenchPty();
  BenchPty(const BenchPty&) = delete;
  BenchPty& operator=(const BenchPty&) = delete;

  int MasterFd() const { return master_; }
  const std::string& SlavePath() const { return slavePath_; }
  // Bytes waiting in the slave's input queue, not yet read by anyone.
  long QueuedForProgram() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};
