#pragma once
// The latency the program's sound stream asks the sound server for.
//
// GStreamer's pulsesink asks for its buffer-time (200 ms) as the stream's
// target length and its latency-time (10 ms) as the least request, with
// the server free to adjust the latency. PipeWire's PulseAudio server turns
// that into a node latency of (target - 2 x request) / 2, 90 ms, and runs
// its whole graph at the smallest node latency asked for, rounded down to a
// power of two and capped at 2048 frames: with the program playing alone
// the graph runs in quanta of 2048 frames (42.7 ms at 48 kHz), and a new
// stream volume is heard only a quantum or two later. Neither
// PULSE_LATENCY_MSEC nor PIPEWIRE_LATENCY reaches a pulsesink stream, and
// PipeWire's server overrides a node latency given in the stream's
// properties, so the sink's own buffer times are the way to ask.
//
// An 80 ms buffer with 10 ms requests asks for 30 ms (1440 frames at any
// rate): the graph runs at 1024 frames (21.3 ms) while the program plays
// alone, twice the quantum the 20 ms of a 60 ms buffer would force, at half
// the wake-ups. PulseAudio gives the stream the same 30 ms.
//
// Remove when: never for the sink's own sake; revisit if Qt's backend sets
// the sink's buffer times itself or PipeWire's server takes the latency
// from the stream's properties.

#include <gst/gst.h>

inline constexpr gint64 kStreamBufferUs = 80000;
inline constexpr gint64 kStreamRequestUs = 10000;

// Sets the buffer times on a pulsesink the program makes, before it opens
// its stream.
void AskForShortStreamLatency(GObject* sink);
