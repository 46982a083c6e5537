/*
 * Paces samples by elapsed time, not by counting ticks: each tick first writes what is left over,
 * then encodes what has come due and writes that. The ticker drives the stream while the line
 * takes bytes; once the line is full, the write notifier takes over until there is room. A failed
 * write ends the stream for good.
 */
#include "sample_stream.h"

#include "device_wire.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kShortestTickMs = 1;
constexpr int kLongestTickMs = 10;
constexpr qsizetype kMostPendingBytes = 64 * 1024;  // bounds one tick's work
constexpr std::uint64_t kLateLimitMs = 100;  // later than this, the stream starts afresh
constexpr std::uint8_t kStrayByte = 0x5A;

}  // namespace

SampleStream::SampleStream(int lineFd, unsigned rate, Source source, QObject* parent)
    : QObject(parent),
      lineFd_(lineFd),
      rate_(rate),
      source_(std::move(source)),
      roomNotifier_(new QSocketNotifier(lineFd, QSocketNotifier::Write, this)) {
  // A line with room would fire this notifier nonstop, so it is on only while waiting for room.
  roomNotifier_->setEnabled(false);
  connect(roomNotifier_, &QSocketNotifier::activated, this, &SampleStream::RoomAvailable);
  ticker_.setTimerType(Qt::PreciseTimer);
  ticker_.setInterval(std::clamp(int(1000 / rate_), kShortestTickMs, kLongestTickMs));
  connect(&ticker_, &QTimer::timeout, this, &SampleStream::Tick);
}

void SampleStream::Start() {
  RestartClock(sent_);
  ticker_.start();
  Tick();
}

// At rate 100, 25 ms after the origin gives 25,000 us * 100 / 1,000,000 = 2 more samples due,
// rounded down.
std::uint64_t SampleStream::DueCount() const {
  const auto elapsedNs = std::uint64_t(sinceOrigin_.nsecsElapsed());
  return originCount_ + elapsedNs / 1000 * rate_ / 1'000'000;
}

void SampleStream::Tick() {
  if (!Flush()) return;
  const bool dry = !TakeDueSamples();
  if (Flush() && dry) emit RanDry();
}

bool SampleStream::TakeDueSamples() {
  // At rate 100 the limit is 100 * 100 / 1000 + 1 = 11 samples; the + 1 keeps a single due sample
  // from counting as late at rates below 10.
  if (DueCount() - sent_ > kLateLimitMs * rate_ / 1000 + 1) {
    RestartClock(sent_);  // late (the line was full, or the machine busy): go on from here
  }
  while (sent_ < DueCount() && pending_.size() < kMostPendingBytes) {
    std::uint16_t raw = 0;
    if (!source_(raw)) {
      // Time without values builds up no backlog: a value that comes later
      // goes out at once, and the ones right after it at the rate.
      RestartClock(sent_ + 1);
      return false;
    }
    // Reached only with a value in hand, so a dry source cannot add the byte twice.
    if (sent_ == strayByteAfter_) pending_.append(char(kStrayByte));
    const auto bytes = EncodeSample(raw);
    pending_.append(bytes.data(), qsizetype(bytes.size()));
    ++sent_;
  }
  return true;
}

void SampleStream::RestartClock(std::uint64_t dueNow) {
  sinceOrigin_.start();
  originCount_ = dueNow;
}

bool SampleStream::Flush() {
  if (failed_) return false;
  while (!pending_.isEmpty()) {
    const ssize_t written = ::write(lineFd_, pending_.constData(), size_t(pending_.size()));
    if (written > 0) {
      pending_.remove(0, written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitForRoom();
      return false;
    } else {
      failed_ = true;
      ticker_.stop();
      emit Failed(QString("writing to the line failed: %1").arg(std::strerror(errno)));
      return false;
    }
  }
  return true;
}

void SampleStream::WaitForRoom() {
  ticker_.stop();
  roomNotifier_->setEnabled(true);
}

void SampleStream::RoomAvailable() {
  roomNotifier_->setEnabled(false);
  // Started before Tick, which stops it again if the line is still full.
  ticker_.start();
  Tick();
}
