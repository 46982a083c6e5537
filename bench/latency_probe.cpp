/*
 * Finds which written sample a displayed text stands for and records its age, skipping texts that
 * give no newer sample.
 */
#include "latency_probe.h"

#include "sample_sequence.h"

void LatencyProbe::Shown(const std::string& voltText) {
  if (voltText == lastText_) return;
  lastText_ = voltText;
  const std::int64_t now = SteadyNowNs();
  const auto place = SampleSequence::PlaceOfText(voltText);
  if (!place) return;
  const auto sequence = SampleSequence::NewestAt(*place, writer_.Started());
  if (!sequence || (lastSequence_ && *sequence <= *lastSequence_)) return;
  shownAgesNs_.push_back(now - writer_.WrittenAtNs(*sequence));
  // With 4 shown last and 7 now, samples 5, 6 and 7 each get a delay.
  for (std::uint64_t s = lastSequence_ ? *lastSequence_ + 1 : 0; s <= *sequence; ++s)
    everySampleNs_.push_back(now - writer_.WrittenAtNs(s));
  lastSequence_ = sequence;
}
