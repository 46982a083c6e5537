#pragma once
// Gives the playback gain to the sound server as the stream's own volume,
// instead of to the volume element Qt 6.4.2's GStreamer backend puts before
// the sink.
//
// The backend builds its sound output as queue, audioconvert, audioresample,
// volume and a sink, for a sound server's device a "pulsesink" made by that
// name, and sets QAudioOutput's volume on the volume element. Sound leaves
// that element scaled and then waits in the sink's 200 ms buffer (about
// 110 ms of it in the server's stream buffer), so a new gain is heard only
// that much later, and the sound prepared at Open or Stop plays at the
// volume of that moment. At a gain of exactly 0 the element marks its
// silent buffers as gaps, the server's buffer runs dry and fills up again
// as long as the gain stood at 0, and the first level after it is held for
// as long: the knob seems frozen.
//
// So "pulsesink" is taken over, at the first output made, by a subclass of
// it registered under the same name, which the backend then makes; the
// output made here keeps hold of it, leaves Qt's volume at full, and sets
// the gain as the sink's stream volume, which the server applies as it
// mixes. The desktop's mixer shows the program's stream following the knob.
// Where no such sink was made (no sound server, or GStreamer without its
// pulseaudio plugin), the gain stays with Qt's volume element, never exactly
// 0 there.
//
// Remove when: Qt's backend sets QAudioOutput's volume on the sink's stream
// (GstStreamVolume of a sink that has it), or its volume element sits after
// the sink's buffer and no longer turns a gain of 0 into gaps.

#include <glib-object.h>

class QAudioOutput;
class QObject;

// The least gain given to Qt's volume element: -120 dB, silence in 16-bit
// sound (it rounds to 0 there) but not the exact 0 that makes gaps.
inline constexpr float kLeastElementGain = 1e-6f;

inline constexpr const char* kStreamVolumeSinkType = "PelkStreamVolumeSink";

class TGstStreamVolume {
 public:
  TGstStreamVolume();
  ~TGstStreamVolume();
  TGstStreamVolume(const TGstStreamVolume&) = delete;
  TGstStreamVolume& operator=(const TGstStreamVolume&) = delete;

  // Makes Qt's audio output and keeps hold of the sound server's sink the
  // backend makes for it, if any.
  QAudioOutput* MakeAudioOutput(QObject* parent);
  // Sends the gain, 0 silent .. 1 full, to the kept sink's stream with
  // Qt's volume at full, or else to Qt's volume element.
  void Apply(QAudioOutput& output, float gain, bool muted);
  // Sends the gain again at the next Apply, unchanged or not. The sink
  // hands its gain to the server only with the stream it creates once the
  // file is ready to play, and a server may set a stream's volume itself
  // then (PipeWire's pulse server ignores the one given at creation, and
  // its session manager restores the volume the program's last stream
  // had): once the stream stands, and before each Play, the gain is told
  // again.
  void SendAgain() { sentGain_ = -1.0f; }

  // Off, outputs made from now on leave the gain to Qt's volume element,
  // as where no sound server runs: the tests take that route with one too.
  // On by default.
  static void SetEnabled(bool enabled);

 private:
  static GType SinkType();
  static void InitSink(GTypeInstance* instance, gpointer);
  static void KeepIfMaking(GTypeInstance* instance);

  GWeakRef sink_;
  // What the kept sink was last given: a reading that leaves the gain as it
  // was costs the server no message.
  float sentGain_ = -1.0f;
  bool sentMuted_ = false;
};
