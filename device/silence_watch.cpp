#include "silence_watch.h"

#include "comport.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

int TimerMs(std::int64_t ms) { return int(std::min<std::int64_t>(ms, std::numeric_limits<int>::max())); }

}  // namespace

TSilenceWatch::TSilenceWatch(const TComPort& link, QObject* parent) : QObject(parent), link_(link) {
  clock_.start();
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &TSilenceWatch::CheckSilence);
}

// The timer is started again only when the silence allowed has become
// shorter than what it has left; otherwise it looks again when it runs out.
void TSilenceWatch::Arrived() {
  pace_.Arrived(clock_.elapsed());
  if (quiet_) {
    quiet_ = false;
    emit Live();
  }
  const std::optional<std::int64_t> limit = pace_.SilenceLimitMs();
  if (limit && (!timer_.isActive() || timer_.remainingTime() > *limit)) timer_.start(TimerMs(*limit));
}

void TSilenceWatch::CheckSilence() {
  const std::optional<std::int64_t> limit = pace_.SilenceLimitMs();
  if (!limit || !link_.Connected()) return;
  const std::int64_t silentMs = clock_.elapsed() - *pace_.LastArrivalMs();
  if (silentMs < *limit) return timer_.start(TimerMs(*limit - silentMs));
  quiet_ = true;
  emit Quiet();
}
