#include "media_error_text.h"

#include <QElapsedTimer>
#include <QUrl>

#include <gst/gst.h>

namespace {

// Under load GStreamer's decoder sometimes swallows the element's own error
// and posts only the generic follow-up; a new look usually gets the first.
constexpr int kLooksForSpecificError = 5;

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

// One look: the source in a pipeline of its own, the first error posted.
QString ErrorOfOneOpen(const QUrl& source, int timeoutMs) {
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
  QElapsedTimer clock;
  clock.start();
  QString text;
  for (int look = 0; look < kLooksForSpecificError; ++look) {
    const int left = timeoutMs - int(clock.elapsed());
    if (left <= 0) break;
    text = ErrorOfOneOpen(source, left);
    if (!IsGenericMediaError(text)) return text;
  }
  return {};
}
