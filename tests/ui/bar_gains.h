#pragma once
// The gain the player is asked for at a bar position, as the README's
// table gives it: gain = -ln(1 - position / 100) / ln 100, worked out by
// hand to three decimals, full from position 99 on. The volume the window
// sets for a position is ten times it.

#include <QtGlobal>

struct BarGain {
  int position;
  float gain;
};

inline constexpr BarGain kReadmeBarGains[] = {
    {0, 0.0f},    {10, 0.023f}, {25, 0.062f}, {50, 0.151f}, {75, 0.301f},
    {90, 0.500f}, {95, 0.651f}, {99, 1.0f},   {100, 1.0f},
};

// Half the last decimal the gains are given to.
inline constexpr float kGainTolerance = 0.0005f;

inline bool GainIs(float actual, float expected) { return qAbs(actual - expected) <= kGainTolerance; }
