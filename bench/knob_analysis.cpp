#include "knob_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr std::size_t kPeriod = kKnobRate / kToneHz;
constexpr std::size_t kHold = 5 * kPeriod;
constexpr double kToleranceDb = 1.0;
constexpr double kSilent = 1e-4;  // -80 dB
constexpr int kClickThreshold = 12000;
constexpr std::int64_t kNsPerMs = 1'000'000;

class Amplitude {
 public:
  Amplitude(const std::vector<std::int16_t>& samples, double full) : full_(full) {
    energy_.resize(samples.size() + 1, 0.0);
    for (std::size_t index = 0; index < samples.size(); ++index)
      energy_[index + 1] = energy_[index] + double(samples[index]) * samples[index];
  }
  std::size_t Windows() const { return energy_.size() > kPeriod ? energy_.size() - kPeriod : 0; }
  // Of the period starting at `start`, against the full tone: 0 .. 1.
  double At(std::size_t start) const {
    const double mean = (energy_[start + kPeriod] - energy_[start]) / double(kPeriod);
    return std::sqrt(2.0 * std::max(mean, 0.0)) / full_;
  }

 private:
  std::vector<double> energy_;
  double full_;
};

bool Matches(double level, double gain) {
  if (gain <= 0.0) return level < kSilent;
  return level > 0.0 && std::abs(20.0 * std::log10(level / gain)) < kToleranceDb;
}

bool HoldsFrom(const Amplitude& amplitude, std::size_t start, double gain) {
  for (std::size_t at = start; at <= start + kHold - kPeriod; at += kPeriod / 2)
    if (!Matches(amplitude.At(at), gain)) return false;
  return true;
}

// Where the energy crossed halfway from the level before to the new one;
// the change lies half a period after the start of that window.
std::size_t ChangeBefore(const Amplitude& amplitude, std::size_t reached, double gain) {
  if (reached < 2 * kPeriod) return reached;
  const std::size_t before = reached - 2 * kPeriod;
  const double old = amplitude.At(before);
  const double half = (old * old + gain * gain) / 2.0;
  if (std::abs(gain * gain - old * old) < 0.1 * std::max(gain * gain, old * old)) return reached;
  for (std::size_t at = before; at < reached; ++at) {
    const double energy = amplitude.At(at) * amplitude.At(at);
    if ((gain > old) == (energy >= half)) return at + kPeriod / 2;
  }
  return reached;
}

// Fourth-order Butterworth high-pass at 4 kHz, as two biquads.
std::vector<double> HighPassed(const std::vector<std::int16_t>& samples) {
  std::vector<double> out(samples.begin(), samples.end());
  const double w0 = 2.0 * std::numbers::pi * 4000.0 / kKnobRate;
  for (const double q : {0.5412, 1.3065}) {
    const double alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0), a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& value : out) {
      const double y = b0 * value + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = value, y2 = y1, y1 = y;
      value = y;
    }
  }
  return out;
}

double MeanSquare(const std::vector<double>& high, std::size_t from, std::size_t count) {
  double energy = 0.0;
  for (std::size_t at = from; at < from + count; ++at) energy += high[at] * high[at];
  return energy / double(count);
}

// The energy above 4 kHz in the 10 ms around the change, less what the
// steady tone leaks there (10 ms each side, 15 ms off), against the energy
// of a tone as large as the step: 0 dB where the step splashes as much as
// it changes.
double OutOfBand(const std::vector<double>& high, std::size_t change, double step, double full) {
  const std::size_t half = 5 * kPeriod, off = 15 * kPeriod, span = 10 * kPeriod;
  if (change < off + span || change + off + span > high.size() || step <= 0.0) return 0.0;
  const double around = MeanSquare(high, change - half, 2 * half);
  const double steady =
      (MeanSquare(high, change - off - span, span) + MeanSquare(high, change + off, span)) / 2.0;
  return std::max(around - steady, 0.0) / (step * full * step * full / 2.0);
}

// The reference click nearest the step's instant on the arrival time base,
// within 100 ms either side (steps are at least 250 ms apart).
std::optional<std::size_t> FindClick(const Recorded& recorded, const KnobStep& step) {
  const std::size_t guess = recorded.FrameAt(step.atNs);
  const std::size_t from = recorded.FrameAt(step.atNs - 100 * kNsPerMs);
  const std::size_t to = recorded.FrameAt(step.atNs + 100 * kNsPerMs);
  std::optional<std::size_t> nearest;
  for (std::size_t at = from; at < to; ++at) {
    if (std::abs(int(recorded.right[at]) - int(recorded.left[at])) <= kClickThreshold) continue;
    const auto distance = [&](std::size_t frame) { return frame > guess ? frame - guess : guess - frame; };
    if (!nearest || distance(at) < distance(*nearest)) nearest = at;
    at += kPeriod;  // one click, not its next sample
  }
  return nearest;
}

}  // namespace

std::vector<StepHeard> FindSteps(const Recorded& recorded, const std::vector<KnobStep>& steps,
                                 double fullAmplitude) {
  const Amplitude amplitude(recorded.left, fullAmplitude);
  const std::vector<double> high = HighPassed(recorded.left);
  std::vector<StepHeard> found(steps.size());
  for (std::size_t index = 0; index < steps.size(); ++index) {
    const KnobStep& step = steps[index];
    if (const std::optional<std::size_t> click = FindClick(recorded, step)) {
      found[index].clicked = true;
      found[index].clickMs = double(recorded.FrameTimeNs(*click) - step.atNs) / kNsPerMs;
    }
    const std::size_t from = recorded.FrameAt(step.atNs - 10 * kNsPerMs);
    std::size_t to = amplitude.Windows();
    if (index + 1 < steps.size())
      to = std::min(to, recorded.FrameAt(steps[index + 1].atNs + 1000 * kNsPerMs));
    for (std::size_t at = from; at + kHold < to; ++at) {
      if (!Matches(amplitude.At(at), step.gain) || !HoldsFrom(amplitude, at, step.gain)) continue;
      const std::size_t change = ChangeBefore(amplitude, at, step.gain);
      const double old = change >= 2 * kPeriod ? amplitude.At(change - 2 * kPeriod) : 0.0;
      found[index].heard = true;
      found[index].latencyMs = double(recorded.FrameTimeNs(change) - step.atNs) / kNsPerMs;
      found[index].outOfBand = OutOfBand(high, change, std::abs(step.gain - old), fullAmplitude);
      break;
    }
  }
  return found;
}
