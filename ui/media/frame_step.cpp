#include "frame_step.h"

#include <algorithm>
#include <cmath>

namespace {

// Frame times are not whole microseconds at most rates.
constexpr double kRoundingSlack = 1e-6;

}  // namespace

// Frame k spans [k, k + 1) frame lengths; the first whole millisecond in it
// is inside it, as a frame lasts longer than a millisecond.
qint64 FrameStepTarget(qint64 onScreenUs, double frameRate, int frames) {
  const double frameUs = 1e6 / frameRate;
  const auto onScreen = qint64(std::floor(double(onScreenUs) / frameUs + kRoundingSlack));
  const qint64 wanted = std::max<qint64>(0, onScreen + frames);
  return qint64(std::ceil(double(wanted) * frameUs / 1000.0 - kRoundingSlack));
}

qint64 LastFrameTarget(qint64 durationMs, double frameRate) {
  return FrameStepTarget(std::max<qint64>(durationMs - 1, 0) * 1000, frameRate, 0);
}
