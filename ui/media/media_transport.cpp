#include "media_transport.h"

#include "frame_step.h"
#include "video_window.h"

#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoFrame>

#include <algorithm>
#include <utility>

TMediaTransport::TMediaTransport(QMediaPlayer& player, const TVideoWindow& video,
                                 std::function<void(bool muted)> mute)
    : player_(player), video_(video), mute_(std::move(mute)) {}

void TMediaTransport::Press(TMediaButton button) {
  switch (button) {
    case TMediaButton::Play: Play(); break;
    case TMediaButton::Pause: PauseOrResume(); break;
    case TMediaButton::Stop: Stop(); break;
    case TMediaButton::Next: GoToEnd(); break;
    case TMediaButton::Prev: SeekTo(0); break;
    case TMediaButton::Step: StepBy(1); break;
    case TMediaButton::Back: StepBy(-1); break;
    case TMediaButton::Record:
    case TMediaButton::Eject: break;  // never enabled
  }
}

// Playing from the end (in a video, its last frame) starts again from the
// beginning.
void TMediaTransport::Play() {
  const bool atEnd = player_.mediaStatus() == QMediaPlayer::EndOfMedia ||
                     (player_.duration() > 0 && player_.position() >= EndPosition());
  if (atEnd) SeekTo(0);
  player_.play();
}

void TMediaTransport::PauseOrResume() {
  if (player_.playbackState() == QMediaPlayer::PausedState)
    player_.play();
  else
    HaltMuted([this] { player_.pause(); });
}

// The sound server mixes a little ahead of what is heard, and what it has
// mixed at the present gain is the first sound of the next Play, whatever
// the gain by then: a click at the old volume. Muted while it halts, the
// stream has that bit mixed again silent.
void TMediaTransport::HaltMuted(const std::function<void()>& halt) {
  const bool playing = player_.playbackState() == QMediaPlayer::PlayingState;
  if (playing) mute_(true);
  halt();
  if (playing) mute_(false);
}

// A playing video pauses on its last frame, to be stepped back from, rather
// than play it and stop at once.
void TMediaTransport::GoToEnd() {
  if (FrameRate() && player_.playbackState() == QMediaPlayer::PlayingState) player_.pause();
  SeekTo(EndPosition());
}

// Video moves by whole frames from the frame on screen, sound by a short
// fixed step from the position.
void TMediaTransport::StepBy(int steps) {
  const std::optional<double> rate = FrameRate();
  if (!rate) {
    SeekTo(std::clamp<qint64>(player_.position() + steps * kSoundStepMs, 0, EndPosition()));
    return;
  }
  const qint64 from = frameOnScreenUs_.value_or(player_.position() * 1000);
  SeekTo(std::min(FrameStepTarget(from, *rate, steps), EndPosition()));
}

// A video's frames a second; none for sound, or a video that does not say.
std::optional<double> TMediaTransport::FrameRate() const {
  const double rate = player_.metaData().value(QMediaMetaData::VideoFrameRate).toDouble();
  if (player_.hasVideo() && rate > 0.0) return rate;
  return std::nullopt;
}

// The end of a sound; in a video, its last frame: a seek to the very end
// would show no frame at all and leave the one before on screen.
qint64 TMediaTransport::EndPosition() const {
  const qint64 duration = std::max<qint64>(player_.duration(), 0);
  const std::optional<double> rate = FrameRate();
  return rate ? LastFrameTarget(duration, *rate) : duration;
}

// A stopped video shows no frame it is moved to: in view, it pauses on it.
// A step pressed before the frame sought arrives counts from it.
void TMediaTransport::SeekTo(qint64 positionMs) {
  if (FrameRate()) {
    if (player_.playbackState() == QMediaPlayer::StoppedState && video_.Shown()) player_.pause();
    frameOnScreenUs_ = positionMs * 1000;
  }
  player_.setPosition(positionMs);
}

// Stopped, a video shows no frame, and steps count from the start.
void TMediaTransport::Stop() {
  HaltMuted([this] { player_.stop(); });
  frameOnScreenUs_.reset();
}

// Frames carry the stream's own times, which may start later than the
// player's position 0: the first frame after an open gives the offset.
void TMediaTransport::FrameShown(const QVideoFrame& frame) {
  if (!frame.isValid() || frame.startTime() < 0) return;
  if (!frameTimeOffsetUs_) frameTimeOffsetUs_ = frame.startTime() - player_.position() * 1000;
  frameOnScreenUs_ = frame.startTime() - *frameTimeOffsetUs_;
}
