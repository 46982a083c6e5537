#include "gst_sink_clock.h"

#include <gst/gst.h>

// By the enumeration's nick: its type lives in GStreamer's audio library,
// which the program does not otherwise link.
void FollowClockByResampling(GObject* sink) {
  gst_util_set_object_arg(sink, "slave-method", "resample");
}
