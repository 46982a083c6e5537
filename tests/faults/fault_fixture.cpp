/*
 * Feeds a pseudo-terminal with a predictable byte stream from a second thread and measures how the
 * process copes. The pour thread works out each byte from its position, writes what the clock says
 * is due and waits in short polls while the line is full. Its progress reaches the test's thread
 * through atomics, with the finished flag set last. The heartbeat, by contrast, lives on the event
 * loop it watches.
 */
#include "fault_fixture.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::size_t kLargestWrite = 8192;
constexpr auto kTick = std::chrono::milliseconds(1);
constexpr int kRoomPollMs = 20;  // how soon a stop request is seen while the line is full

// Bytes 2 and 3 belong to sample 1, raw 490 (0x01EA), and are 0x01 and 0xEA. Working from the
// position lets a write resume in the middle of a sample.
std::uint8_t PouredByte(std::uint64_t index) {
  const std::uint16_t raw = PouredValue(index / 2);
  return index % 2 == 0 ? std::uint8_t(raw >> 8) : std::uint8_t(raw & 0xFF);
}

// Counts the calling thread only, so it has to run on the thread being measured.
double ThreadCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

// 389 is odd, so any 1024 samples in a row hold each value once: 101, 490, 879, 244 and so on.
std::uint16_t PouredValue(std::uint64_t k) { return std::uint16_t((k * 389 + 101) % 1024); }

QByteArray WireBytes(std::uint16_t raw) {
  QByteArray bytes;
  bytes.append(char(raw >> 8)).append(char(raw & 0xFF));
  return bytes;
}

SamplePour::SamplePour(PseudoTerminal& device, PourPlan plan) : device_(device), plan_(plan) {
  clock_.start();
  thread_ = std::thread([this] { Run(); });
}

// The thread uses the device by reference, so the device must outlive this join.
SamplePour::~SamplePour() {
  stop_ = true;
  thread_.join();
}

double SamplePour::Seconds() const {
  return double(Finished() ? lastByteNs_.load() : clock_.nsecsElapsed()) / 1e9;
}

// The master is switched to non-blocking writes for the pour, so that a
// full line never keeps the thread from seeing a stop request.
void SamplePour::Run() {
  const int fd = device_.MasterFd();
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  PourSamples();
  // This byte is not added to `bytesOut_`, so Sent() still counts whole samples only.
  if (plan_.loneByteAtEnd && !stop_) {
    const char first = char(PouredValue(plan_.samples) >> 8);
    while (::write(fd, &first, 1) != 1 && errno == EAGAIN && WaitForRoom()) {
    }
  }
  lastByteNs_ = clock_.nsecsElapsed();
  writerCpuSeconds_ = ThreadCpuSeconds();
  if (plan_.hangUpAtEnd)
    device_.CloseMaster();
  else
    ::fcntl(fd, F_SETFL, flags);
  // Set last: whoever sees it can rely on the time and CPU figures, and the hang-up is done.
  finished_ = true;
}

void SamplePour::PourSamples() {
  const std::uint64_t allBytes = 2 * plan_.samples;
  if (plan_.samplesPerSecond <= 0) {
    WriteUpTo(allBytes);
    return;
  }
  auto next = std::chrono::steady_clock::now();
  while (bytesOut_ < allBytes && !stop_) {
    next += kTick;
    std::this_thread::sleep_until(next);
    // Due samples come from the total time elapsed, so a late tick is made up for: 2.5 ms at
    // 96,000/s makes 240 samples, 480 bytes.
    const double due = plan_.samplesPerSecond * double(clock_.nsecsElapsed()) / 1e9;
    if (!WriteUpTo(std::min(allBytes, 2 * std::uint64_t(due)))) return;
  }
}

// Writes the pour's bytes up to `bytesDue`; false if the line failed.
bool SamplePour::WriteUpTo(std::uint64_t bytesDue) {
  std::array<char, kLargestWrite> chunk;
  while (bytesOut_ < bytesDue && !stop_) {
    const std::uint64_t from = bytesOut_;
    const std::size_t size = std::size_t(std::min<std::uint64_t>(bytesDue - from, chunk.size()));
    for (std::size_t i = 0; i < size; ++i) chunk[i] = char(PouredByte(from + i));
    const ssize_t written = ::write(device_.MasterFd(), chunk.data(), size);
    if (written > 0) {
      // A write may take only part of the chunk; the next round starts at the first byte not
      // taken.
      bytesOut_ = from + std::uint64_t(written);
    } else if (written < 0 && errno == EAGAIN) {
      if (!WaitForRoom()) return false;
    } else if (!(written < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

bool SamplePour::WaitForRoom() {
  pollfd room{device_.MasterFd(), POLLOUT, 0};
  while (!stop_) {
    const int ready = ::poll(&room, 1, kRoomPollMs);
    if (ready > 0) return (room.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

Heartbeat::Heartbeat() {
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, [this] {
    ++beats_;
    longestGapMs_ = std::max(longestGapMs_, sinceLast_.restart());
  });
  sinceLast_.start();
  timer_.start();
}

long ResidentKiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  // Lines keep their newline, so an empty one means the end of the file.
  for (QByteArray line; !(line = status.readLine()).isEmpty();)
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}
