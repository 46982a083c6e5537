#include "gst_unclocked_sink.h"

void WriteSoundUnclocked(GstElement* sink) { g_object_set(sink, "sync", FALSE, nullptr); }
