#pragma once
// Finds in a recording of the knob benchmark when each asked-for gain was
// heard: the tone's amplitude over one period (1 ms at 1 kHz), the first
// place from the step's instant on (less 10 ms) where it holds within 1 dB
// of the gain for 5 ms, and there the sample where the energy crossed
// halfway from the old level to the new, placed on CLOCK_MONOTONIC by the
// recording's time base. Where the step's reference click lands on that
// base checks it. Also the energy outside the tone's band (above 4 kHz) in
// the 10 ms around the change, beyond the steady tone's, against the energy
// of a tone the size of the step: how much the step clicks.

#include "knob_sound.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kToneHz = 1000;

struct KnobStep {
  std::int64_t atNs;  // when the device (or the bare pipeline) was given it
  double gain;        // linear, 0 .. 1
  std::string group;
};

struct StepHeard {
  bool heard = false;
  double latencyMs = 0;
  bool clicked = false;    // its reference click was found
  double clickMs = 0;      // where it landed, against the step's instant
  double outOfBand = 0;    // energy above 4 kHz at the change, against the step's
};

std::vector<StepHeard> FindSteps(const Recorded& recorded, const std::vector<KnobStep>& steps,
                                 double fullAmplitude);
