#pragma once
// Has the sound server's sink write sound as it comes instead of where
// PulseAudio's stream clock says it belongs, which keeps Play heard at once
// and the stream from going silent for good.
//
// GStreamer's pulsesink writes every buffer at an absolute offset in the
// server's stream, the buffer's time turned into a sample count through
// the sink's clock, and that clock is PulseAudio's client-side estimate of
// the stream's time (pa_stream_get_time), slaved to the pipeline's system
// clock. Across a cork the estimate goes wrong:
// - A stream that has played only briefly (the open's muted start) keeps
//   its clock running while corked when the server has no other client
//   asking for a short latency: after W s it reads about W s more than was
//   played (GST_DEBUG=audiobasesink:5 shows "internal time: 0:00:01.24"
//   after 0.11 s played and 1.1 s corked), so Play writes the sound W s
//   ahead of what the server reads, and silence is heard first, as long as
//   the file sat open.
// - At an uncork soon after a flush (Stop, or a seek while halted) the
//   estimate can read no time at all: the sink's calibration then takes a
//   time hundreds of hours off (the skew log shows "skew -316:47:39"), every
//   later buffer is written far from the read position and dropped, and the
//   stream stays silent, while the server shows it uncorked at 100 %,
//   until the file is opened again. A file the server resamples (48 kHz on
//   its 44.1 kHz sink) meets it most.
// Unsynced, the sink writes each buffer right after the one before: what
// the server reads next is what the file plays next, whatever the estimate.
// The pipeline still runs on the system clock, so a video's frames keep
// their times; the sound leads or lags them by no more than the server's
// buffer (about 0.1 s). An unsynced sink would also pass the end of the
// stream on as soon as the last sample is written, and Qt's backend, then
// stopping, would cut off the sound still in the server's buffer: the end
// is held until the pipeline's clock has passed the last sample.
//
// Remove when: pulsesink places sound by what the server has read rather
// than by the stream clock, or PulseAudio's estimate stops across a cork
// and never fails after a flush: the knob's table test
// (tests/ui/test_knob_promises.cpp) with this call left out, rows "Play at
// 0 after Stop, turned up 2 s later", "Stop, 5 s, Play" and "file open ...
// before the first Play", then passes.

#include <gst/gst.h>

// Called on every sound-server sink the program makes, as it is made.
void WriteSoundUnclocked(GstElement* sink);
