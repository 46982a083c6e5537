#pragma once
// What the transport buttons do to the open media: play (from the start
// once at the end), pause and resume, stop, go to the end or the start,
// and step by a frame of a video or a short step of a sound, counted from
// the frame on screen. Made for each open and gone with it.

#include "media_buttons.h"

#include <QtGlobal>

#include <functional>
#include <optional>

class QMediaPlayer;
class QVideoFrame;
class TVideoWindow;

class TMediaTransport {
 public:
  // Sound without frames steps by this much.
  static constexpr qint64 kSoundStepMs = 100;

  // `mute` silences the open media's sound, or gives it back its gain.
  TMediaTransport(QMediaPlayer& player, const TVideoWindow& video,
                  std::function<void(bool muted)> mute);

  void Press(TMediaButton button);
  void Stop();
  // The video window shows a new frame of the open media.
  void FrameShown(const QVideoFrame& frame);

 private:
  void Play();
  void PauseOrResume();
  void HaltMuted(const std::function<void()>& halt);
  void GoToEnd();
  void StepBy(int steps);
  std::optional<double> FrameRate() const;
  qint64 EndPosition() const;
  void SeekTo(qint64 positionMs);

  QMediaPlayer& player_;
  const TVideoWindow& video_;
  std::function<void(bool muted)> mute_;
  // The stream time of the frame on screen, and how far frame times run
  // ahead of the player's position; unknown until a frame of the video
  // has been shown.
  std::optional<qint64> frameOnScreenUs_;
  std::optional<qint64> frameTimeOffsetUs_;
};
