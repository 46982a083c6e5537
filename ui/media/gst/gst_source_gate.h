#pragma once
// Keeps GStreamer from reading a media file while QMediaPlayer::setSource
// runs, which Qt 6.4.2's GStreamer backend needs to open files without a
// deadlock.
//
// The lock cycle (Qt 6.4.2 with GStreamer 1.22): inside setSource the main
// thread sets the pipeline to PAUSED and then runs the flushing seek that
// setAudioOutput left pending; the seek takes the state lock of each output
// element and waits upstream for the stream lock of the thread reading the
// file. If that thread has already read enough to add the decoder's pads,
// it holds its stream lock and, in the backend's pad-added handler, sets
// the new output element to PAUSED, which waits for the state lock the main
// thread holds. Both wait for good and the window freezes. A starved
// machine makes this likely; the backend offers no way to order the two.
//
// While a gate is shut, every file source created holds its data at its
// output until the last gate opens: no pads appear inside setSource, its
// seek finds no output and returns at once, and the outputs are connected
// later while the main thread waits in its event loop holding no lock.
// The source is GStreamer's own filesrc (same reading, seeking and error
// texts) under a subclass ranked just above it, registered at first use.
//
// Remove when: the backend no longer sets output elements' states from its
// pad-added handler while setSource holds their state locks (checked with
// bench/stress/run.sh --no-gate after a Qt upgrade).

inline constexpr const char* kGatedFileSourceType = "PelkGatedFileSrc";

class TGstSourceGate {
 public:
  TGstSourceGate();   // shuts: file sources made from now on hold their data
  ~TGstSourceGate();  // opens; the last gate to open lets every held source go
  TGstSourceGate(const TGstSourceGate&) = delete;
  TGstSourceGate& operator=(const TGstSourceGate&) = delete;

  // Whether the gated source is registered; GStreamer without filesrc
  // (no plugins base) leaves every gate without effect.
  static bool Installed();
  // Sources now held by shut gates.
  static int HeldSources();
};
