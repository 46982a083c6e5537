/*
 * Sets both times as 64-bit values, which the variadic call cannot convert.
 */
#include "gst_stream_latency.h"

void AskForShortStreamLatency(GObject* sink) {
  g_object_set(sink, "buffer-time", kStreamBufferUs, "latency-time", kStreamRequestUs, nullptr);
}
