#include "media_error_text.h"

#include <QUrl>

#include <gst/gst.h>

namespace {

void InitialiseGStreamer() {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

// Waits on the pipeline's own bus for its first error or for its preroll.
QString FirstErrorOn(GstBus* bus, int timeoutMs) {
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, GstClockTime(timeoutMs) * GST_MSECOND,
      GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE));
  if (message == nullptr) return {};
  QString text;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    text = QString::fromUtf8(error->message);
    g_error_free(error);
  }
  gst_message_unref(message);
  return text;
}

// One pipeline of its own: uridecodebin without outputs.
QString FirstErrorOpening(const QUrl& source, int timeoutMs) {
  GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
  if (decoder == nullptr) return {};
  GstElement* pipeline = gst_pipeline_new(nullptr);
  gst_bin_add(GST_BIN(pipeline), decoder);
  g_object_set(decoder, "uri", source.toEncoded().constData(), nullptr);
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  const QString text = FirstErrorOn(bus, timeoutMs);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  return text;
}

constexpr int kOpensForASpecificError = 3;

}  // namespace

bool IsGenericMediaError(const QString& text) {
  InitialiseGStreamer();
  gchar* general = gst_error_get_message(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED);
  const bool generic = text == QString::fromUtf8(general) ||
                       text == QLatin1String("Internal data stream error.");  // never translated
  g_free(general);
  return generic;
}

QString FirstMediaError(const QUrl& source, int timeoutMs) {
  InitialiseGStreamer();
  QString text;
  for (int open = 0; open < kOpensForASpecificError; ++open) {
    text = FirstErrorOpening(source, timeoutMs);
    if (!IsGenericMediaError(text)) break;
  }
  return text;
}
