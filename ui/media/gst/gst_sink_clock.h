#pragma once
// How the program's pulsesink follows the pipeline's clock.
//
// Qt 6.4.2's GStreamer backend runs its pipeline on the system clock, so
// pulsesink is slaved to a clock not its own, and by default it corrects
// the skew between the two in whole segments: when its running estimate of
// the skew passes half a segment, it skips or repeats one. On PipeWire's
// PulseAudio server the stream's timing reports advance in steps of the
// graph's quantum (21 to 43 ms), the estimate wanders past the threshold
// within seconds of Play, and the correction is heard: a dropout of 30 to
// 40 ms, 10 to 15 s into most plays (in 4 of 6 one-minute plays here, with
// either buffer time; never on PulseAudio, never in a bare pipeline, which
// runs on pulsesink's own clock). Resampling to follow the clock instead
// absorbs the steps without a gap.
//
// Remove when: Qt's backend lets the audio sink provide the pipeline's
// clock, or PipeWire's server reports the stream's time between quanta.

#include <glib-object.h>

// Sets the sink to follow the pipeline's clock by resampling, before it
// plays.
void FollowClockByResampling(GObject* sink);
