// LD_PRELOAD shim that widens the two windows of the setSource deadlock in
// Qt 6.4.2's GStreamer backend, so that a reproduction needs no luck:
//
//  - inside setSource the main thread sleeps just after uridecodebin has set
//    its source going, still within the pipeline's change to PAUSED: the
//    streaming thread meanwhile reaches the backend's pad-added handler and
//    adds and links an output, which the pipeline's state change then takes
//    in before setSource's flushing seek;
//  - that streaming thread, holding its stream lock, sleeps just before it
//    sets the new output ("audioOutput", "videoOutput") to PAUSED, so the
//    seek meanwhile takes the output's state lock.
//
// PELK_WIDEN_MS sets the sleep (default 200 ms). Nothing else changes.

#include <gst/gst.h>

#include <dlfcn.h>
#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

const pthread_t mainThread = pthread_self();  // the shim loads in the main thread

void Widen() {
  const char* setting = std::getenv("PELK_WIDEN_MS");
  const int ms = setting != nullptr ? std::atoi(setting) : 200;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool Named(GstElement* element, const char* prefix) {
  const gchar* name = GST_OBJECT_NAME(element);
  return name != nullptr && g_str_has_prefix(name, prefix);
}

bool IsOutput(GstElement* element) {
  return Named(element, "audioOutput") || Named(element, "videoOutput");
}

}  // namespace

extern "C" GstStateChangeReturn gst_element_set_state(GstElement* element, GstState state) {
  static const auto next = reinterpret_cast<GstStateChangeReturn (*)(GstElement*, GstState)>(
      dlsym(RTLD_NEXT, "gst_element_set_state"));
  const bool onMain = pthread_equal(pthread_self(), mainThread);
  if (!onMain && IsOutput(element)) Widen();
  const GstStateChangeReturn result = next(element, state);
  if (onMain && state == GST_STATE_PAUSED && Named(element, "source")) Widen();
  return result;
}
