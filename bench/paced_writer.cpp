/*
 * Sends a numbered sample sequence on a schedule and notes when each sample went out. The writer's
 * thread sleeps to absolute deadlines, works out from the elapsed time how many samples are due,
 * and writes the difference in chunks. Write times go into an array sized in advance, and an
 * atomic count tells other threads how much of it they may read. The remaining results are plain
 * fields, to be read after Join().
 */
#include "paced_writer.h"

#include "bench_pty.h"
#include "run_stats.h"
#include "sample_sequence.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kShortestTickNs = 100'000;
constexpr std::uint64_t kMostPerWrite = 2048;

// The deadline is absolute, so a sleep resumed after a signal does not run longer.
void SleepUntil(std::int64_t steadyNs) {
  timespec when{time_t(steadyNs / kNsPerSecond), long(steadyNs % kNsPerSecond)};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
  }
}

}  // namespace

std::int64_t SteadyNowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

// One slot more than there are samples: 960 per second for 5 s gives 4,801 slots and 4,800
// samples. Rate 0 gives no samples, and Run() just waits out the time.
PacedWriter::PacedWriter(const BenchPty& pty, double samplesPerSecond, double seconds,
                         std::function<void()> onFinished)
    : pty_(pty), rate_(samplesPerSecond), seconds_(seconds),
      onFinished_(std::move(onFinished)),
      writtenAt_(std::size_t(samplesPerSecond * seconds) + 1, 0) {}

PacedWriter::~PacedWriter() { Join(); }

void PacedWriter::Start() { thread_ = std::thread([this] { Run(); }); }

void PacedWriter::Join() {
  if (thread_.joinable()) thread_.join();
}

void PacedWriter::Run() {
  ::prctl(PR_SET_TIMERSLACK, 1UL);  // wake on time, not up to 50 us late
  const CpuTime cpuAtStart = ThreadCpu();
  const std::int64_t start = SteadyNowNs();
  const std::uint64_t total = writtenAt_.size() - 1;
  // At 960 per second a tick is about 1.04 ms; at 100,000 the 10 us period is raised to 100 us,
  // with about ten samples due per tick.
  const std::int64_t tick =
      rate_ > 0 ? std::max<std::int64_t>(std::int64_t(kNsPerSecond / rate_), kShortestTickNs)
                : kNsPerSecond / 100;
  std::uint64_t done = 0;
  for (std::int64_t next = start; done < total;) {
    next += tick;
    SleepUntil(next);
    const double elapsed = double(SteadyNowNs() - start) / kNsPerSecond;
    // Derived from the clock, not from counted ticks, so a late wake-up is made good in the next
    // write.
    const auto due = std::min<std::uint64_t>(total, std::uint64_t(elapsed * rate_));
    if (done < due) peakQueued_ = std::max(peakQueued_, pty_.QueuedForProgram());
    while (done < due) {
      const std::uint64_t count = std::min(due - done, kMostPerWrite);
      WriteSamples(done, count);
      done += count;
    }
  }
  SleepUntil(start + std::int64_t(seconds_ * kNsPerSecond));
  runSeconds_ = double(SteadyNowNs() - start) / kNsPerSecond;
  cpu_ = ThreadCpu() - cpuAtStart;
  if (onFinished_) onFinished_();
}

void PacedWriter::WriteSamples(std::uint64_t first, std::uint64_t count) {
  unsigned char bytes[2 * kMostPerWrite];
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint16_t raw = SampleSequence::RawAt(first + i);
    bytes[2 * i] = static_cast<unsigned char>(raw >> 8);
    bytes[2 * i + 1] = static_cast<unsigned char>(raw & 0xFF);
  }
  const std::int64_t now = SteadyNowNs();
  for (std::uint64_t i = 0; i < count; ++i) writtenAt_[first + i] = now;
  // Published after the times are stored and before the bytes are sent: a reader may show a sample
  // before write() has even returned.
  started_.store(first + count, std::memory_order_release);
  const int fd = pty_.MasterFd();
  std::size_t sent = 0;
  while (sent < 2 * count) {
    const ssize_t n = ::write(fd, bytes + sent, 2 * count - sent);
    if (n > 0) {
      sent += std::size_t(n);
    } else if (n < 0 && errno == EAGAIN) {
      // The pseudo-terminal is full. Wait for room, then go on from the first unsent byte.
      everBlocked_ = true;
      pollfd room{fd, POLLOUT, 0};
      ::poll(&room, 1, 100);
    } else if (n < 0 && errno != EINTR) {
      return;  // the far side is gone; the counts show what arrived
    }
  }
}
