#include "gst_unclocked_sink.h"

namespace {

// After its last sample is written, the server still holds up to its
// buffer of sound; the end waits for it on the pipeline's clock, this much
// after the stream time of the last sample, for the server's own latency.
constexpr GstClockTime kServerLatency = 100 * GST_MSECOND;
constexpr gulong kPollUs = 5000;
// The server never holds more than the sink's buffer (200 ms): a clock that
// never gets there does not hold the end for longer than this while playing.
constexpr gint64 kLongestHoldUs = 1000000;

// What the sink's input has brought since its last segment.
struct Written {
  GstSegment segment;
  GstClockTime end = GST_CLOCK_TIME_NONE;  // stream time after the last sample
};

void NoteBuffer(Written& written, const GstBuffer* buffer) {
  if (!GST_BUFFER_PTS_IS_VALID(buffer)) return;
  written.end = GST_BUFFER_PTS(buffer) +
                (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
}

// Holds the end of the stream until the pipeline's clock has passed the
// last sample written, while playing; a flush or a shutdown ends the wait.
void WaitForLastSample(GstPad* pad, GstElement* sink, const Written& written) {
  if (!GST_CLOCK_TIME_IS_VALID(written.end)) return;
  const guint64 last = gst_segment_to_running_time(&written.segment, GST_FORMAT_TIME, written.end);
  GstClock* clock = gst_element_get_clock(sink);
  if (clock == nullptr || !GST_CLOCK_TIME_IS_VALID(last)) {
    if (clock != nullptr) gst_object_unref(clock);
    return;
  }
  gint64 heldUs = 0;
  while (!GST_PAD_IS_FLUSHING(pad) && heldUs < kLongestHoldUs) {
    const bool playing = GST_STATE(sink) == GST_STATE_PLAYING;
    if (playing && gst_clock_get_time(clock) >= gst_element_get_base_time(sink) + last + kServerLatency)
      break;
    g_usleep(kPollUs);
    if (playing) heldUs += kPollUs;
  }
  gst_object_unref(clock);
}

GstPadProbeReturn FollowInput(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  Written& written = *static_cast<Written*>(data);
  if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
    NoteBuffer(written, GST_PAD_PROBE_INFO_BUFFER(info));
    return GST_PAD_PROBE_OK;
  }
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
    gst_event_copy_segment(event, &written.segment);
    written.end = GST_CLOCK_TIME_NONE;
  } else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
    if (GstElement* sink = gst_pad_get_parent_element(pad)) {
      WaitForLastSample(pad, sink, written);
      gst_object_unref(sink);
    }
  }
  return GST_PAD_PROBE_OK;
}

void FreeWritten(gpointer data) { delete static_cast<Written*>(data); }

}  // namespace

void WriteSoundUnclocked(GstElement* sink) {
  g_object_set(sink, "sync", FALSE, nullptr);
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  if (pad == nullptr) return;
  auto* written = new Written;
  gst_segment_init(&written->segment, GST_FORMAT_TIME);
  gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    FollowInput, written, FreeWritten);
  gst_object_unref(pad);
}
