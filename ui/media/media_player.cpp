#include "media_player.h"

#include "frame_step.h"
#include "freed_memory.h"
#include "live_wait.h"
#include "media_file_check.h"
#include "video_window_placer.h"
#include "video_window_release.h"

#include "gst_source_gate.h"
#include "gst_stream_volume.h"
#include "media_error_text.h"

#include <QAudioOutput>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QScopeGuard>
#include <QToolButton>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr QSize kDefaultVideoSize(320, 240);

}  // namespace

TMediaPlayer::TMediaPlayer(QWidget* parent)
    : QWidget(parent), streamVolume_(std::make_unique<TGstStreamVolume>()) {
  CreateButtons();
  LayOutButtons();
  UpdateButtons();
}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::CreateButtons() {
  for (int index = 0; index < kMediaButtonCount; ++index) {
    const auto kind = static_cast<TMediaButton>(index);
    auto* button = new QToolButton(this);
    button->setIcon(MediaButtonIcon(kind, *this));
    button->setToolTip(MediaButtonName(kind));
    button->setAccessibleName(MediaButtonName(kind));
    connect(button, &QToolButton::clicked, this, [this, kind] { Press(kind); });
    buttons_[index] = button;
  }
}

void TMediaPlayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutButtons();
}

// The buttons share the control's width evenly, whatever its size.
void TMediaPlayer::LayOutButtons() {
  for (int index = 0; index < kMediaButtonCount; ++index) {
    const int left = index * width() / kMediaButtonCount;
    const int right = (index + 1) * width() / kMediaButtonCount;
    buttons_[index]->setGeometry(left, 0, right - left, height());
  }
}

// The buttons to be enabled are enabled before any is disabled: a focused
// button that is disabled hands the focus on to the next enabled one.
void TMediaPlayer::UpdateButtons(bool focusFollowsState) {
  const TMediaButtonSet enabled =
      player_ == nullptr
          ? EnabledMediaButtons(false, QMediaPlayer::StoppedState, false)
          : EnabledMediaButtons(true, player_->playbackState(), player_->isSeekable());
  for (int index = 0; index < kMediaButtonCount; ++index)
    if (enabled[index]) buttons_[index]->setEnabled(true);
  if (focusFollowsState) FocusUndoingButton();
  for (int index = 0; index < kMediaButtonCount; ++index)
    if (!enabled[index]) buttons_[index]->setEnabled(false);
}

// Once Play, Pause or Stop has done its work, the focus on them goes to the
// button that undoes it: Pause while playing, Play while paused or stopped.
// So Space, Space plays and pauses; left to itself, Play, disabled once
// playing, would hand the focus to Next, as Pause and Stop are not yet
// enabled, and the next Space would jump to the end.
void TMediaPlayer::FocusUndoingButton() {
  const QWidget* focused = window()->focusWidget();
  if (player_ == nullptr || (focused != Button(TMediaButton::Play) &&
                             focused != Button(TMediaButton::Pause) &&
                             focused != Button(TMediaButton::Stop)))
    return;
  QToolButton* undoing = Button(player_->playbackState() == QMediaPlayer::PlayingState
                                    ? TMediaButton::Pause
                                    : TMediaButton::Play);
  if (undoing != focused) undoing->setFocus(Qt::OtherFocusReason);
}

// The busy cursor says that the window is still usable: it goes before an
// error box shows.
void TMediaPlayer::Open() {
  Close();
  opening_ = true;
  givingUp_ = false;
  QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  const auto opened = qScopeGuard([this] {
    opening_ = false;
    QGuiApplication::restoreOverrideCursor();
  });
  const std::optional<QString> refusal =
      MediaFileRefusal(fileName_, kOpenTimeoutMs, [this] { return givingUp_; });
  if (givingUp_) return;
  if (refusal) throw EMediaError(refusal->toStdString());
  auto* player = new QMediaPlayer(this);
  QAudioOutput* output = streamVolume_->MakeAudioOutput(player);
  streamVolume_->Apply(*output, volume_, false);
  player->setAudioOutput(output);
  const std::optional<QString> failure = LoadSource(*player, QUrl::fromLocalFile(fileName_));
  if (failure || givingUp_) {
    delete player;
    if (givingUp_) return;
    throw EMediaError(failure->isEmpty() ? kUnknownMediaError : failure->toStdString());
  }
  Adopt(player, output);
}

void TMediaPlayer::GiveUpOpening() {
  if (opening_) givingUp_ = true;
}

// setSource returns at once and the verdict arrives later, sometimes as
// several errors for one failure: the first loaded status or error decides,
// and a generic error gives way to GStreamer's own first error for the file.
// The window stays live meanwhile; an open given up decides nothing.
std::optional<QString> TMediaPlayer::LoadSource(QMediaPlayer& player, const QUrl& source) const {
  const QObject listening;  // ends the connections below on return
  bool decided = false;
  std::optional<QString> failure;
  auto decide = [&](std::optional<QString> verdict) {
    if (decided) return;
    decided = true;
    failure = std::move(verdict);
  };
  connect(&player, &QMediaPlayer::mediaStatusChanged, &listening,
          [&](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
              decide(std::nullopt);
            else if (status == QMediaPlayer::InvalidMedia)
              decide(player.errorString());
          });
  connect(&player, &QMediaPlayer::errorOccurred, &listening,
          [&](QMediaPlayer::Error, const QString& text) { decide(text); });
  {
    const TGstSourceGate gate;  // the file is first read once setSource has returned
    player.setSource(source);
  }
  WaitWhileLive([&] { return decided || givingUp_; }, kOpenTimeoutMs);
  if (givingUp_) return std::nullopt;
  decide(QString());  // no verdict in time
  if (failure && IsGenericMediaError(*failure)) {
    const QString specific = FirstMediaError(source, kOpenTimeoutMs);
    if (!specific.isEmpty()) failure = specific;
  }
  return failure;
}

void TMediaPlayer::Adopt(QMediaPlayer* player, QAudioOutput* output) {
  player_ = player;
  audioOutput_ = output;
  deviceId_ = ++opensDone_;
  frameTimeOffsetUs_.reset();
  frameOnScreenUs_.reset();
  connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { UpdateButtons(true); });
  connect(player_, &QMediaPlayer::seekableChanged, this, [this] { UpdateButtons(); });
  connect(player_, &QMediaPlayer::playbackStateChanged, this, &TMediaPlayer::ShowVideoWhilePlaying);
  if (player_->hasVideo()) AttachVideoWindow();
  UpdateButtons();
}

void TMediaPlayer::Close() {
  if (player_ == nullptr) return;
  QMediaPlayer* closing = std::exchange(player_, nullptr);
  audioOutput_ = nullptr;
  deviceId_ = 0;
  closing->stop();
  delete closing;
  // The video window stays for the next video, without the closed one's pictures.
  if (videoWindow_ != nullptr) HideAndReleasePictures(*videoWindow_);
  ReturnFreedMemory();
  UpdateButtons();
}

void TMediaPlayer::SetVolume(float gain) {
  volume_ = std::clamp(gain, 0.0f, 1.0f);
  if (audioOutput_ != nullptr) streamVolume_->Apply(*audioOutput_, volume_, false);
}

void TMediaPlayer::Press(TMediaButton button) {
  if (player_ == nullptr) return;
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
void TMediaPlayer::Play() {
  const bool atEnd = player_->mediaStatus() == QMediaPlayer::EndOfMedia ||
                     (player_->duration() > 0 && player_->position() >= EndPosition());
  if (atEnd) SeekTo(0);
  player_->play();
}

void TMediaPlayer::PauseOrResume() {
  if (player_->playbackState() == QMediaPlayer::PausedState)
    player_->play();
  else
    HaltMuted([this] { player_->pause(); });
}

// The sound server mixes a little ahead of what is heard, and what it has
// mixed at the present gain is the first sound of the next Play, whatever
// the gain by then: a click at the old volume. Muted while it halts, the
// stream has that bit mixed again silent.
void TMediaPlayer::HaltMuted(const std::function<void()>& halt) {
  const bool playing = player_->playbackState() == QMediaPlayer::PlayingState;
  if (playing && audioOutput_ != nullptr) streamVolume_->Apply(*audioOutput_, volume_, true);
  halt();
  if (playing && audioOutput_ != nullptr) streamVolume_->Apply(*audioOutput_, volume_, false);
}

// A playing video pauses on its last frame, to be stepped back from, rather
// than play it and stop at once.
void TMediaPlayer::GoToEnd() {
  if (FrameRate() && player_->playbackState() == QMediaPlayer::PlayingState) player_->pause();
  SeekTo(EndPosition());
}

// Video moves by whole frames from the frame on screen, sound by a short
// fixed step from the position.
void TMediaPlayer::StepBy(int steps) {
  const std::optional<double> rate = FrameRate();
  if (!rate) {
    SeekTo(std::clamp<qint64>(player_->position() + steps * kSoundStepMs, 0, EndPosition()));
    return;
  }
  const qint64 from = frameOnScreenUs_.value_or(player_->position() * 1000);
  SeekTo(std::min(FrameStepTarget(from, *rate, steps), EndPosition()));
}

// A video's frames a second; none for sound, or a video that does not say.
std::optional<double> TMediaPlayer::FrameRate() const {
  const double rate = player_->metaData().value(QMediaMetaData::VideoFrameRate).toDouble();
  if (player_->hasVideo() && rate > 0.0) return rate;
  return std::nullopt;
}

// The end of a sound; in a video, its last frame: a seek to the very end
// would show no frame at all and leave the one before on screen.
qint64 TMediaPlayer::EndPosition() const {
  const qint64 duration = std::max<qint64>(player_->duration(), 0);
  const std::optional<double> rate = FrameRate();
  return rate ? LastFrameTarget(duration, *rate) : duration;
}

// A stopped video shows no frame it is moved to: in view, it pauses on it.
// A step pressed before the frame sought arrives counts from it.
void TMediaPlayer::SeekTo(qint64 positionMs) {
  if (FrameRate()) {
    if (player_->playbackState() == QMediaPlayer::StoppedState && videoWindow_ != nullptr &&
        videoWindow_->isVisible())
      player_->pause();
    frameOnScreenUs_ = positionMs * 1000;
  }
  player_->setPosition(positionMs);
}

// Stopped, a video shows no frame, and steps count from the start.
void TMediaPlayer::Stop() {
  HaltMuted([this] { player_->stop(); });
  frameOnScreenUs_.reset();
}

// Frames carry the stream's own times, which may start later than the
// player's position 0: the first frame after an open gives the offset.
void TMediaPlayer::FrameShown(const QVideoFrame& frame) {
  if (player_ == nullptr || !frame.isValid() || frame.startTime() < 0) return;
  if (!frameTimeOffsetUs_) frameTimeOffsetUs_ = frame.startTime() - player_->position() * 1000;
  frameOnScreenUs_ = frame.startTime() - *frameTimeOffsetUs_;
}

// A video gets a window of its own, made the first time one is opened. It
// belongs to the control but does not keep the program running when the
// main window closes.
void TMediaPlayer::AttachVideoWindow() {
  if (videoWindow_ == nullptr) {
    videoWindow_ = new QVideoWidget(this);
    videoWindow_->setWindowFlag(Qt::Window);
    // It only shows: the keyboard focus stays in the main window when it
    // appears on Play, and when it is clicked, so the keys go on working.
    videoWindow_->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    videoWindow_->setAttribute(Qt::WA_ShowWithoutActivating);
    videoWindow_->setAttribute(Qt::WA_QuitOnClose, false);
    connect(videoWindow_->videoSink(), &QVideoSink::videoFrameChanged, this,
            &TMediaPlayer::FrameShown);
    videoWindow_->installEventFilter(this);
    videoPlacer_ = new TVideoWindowPlacer(*videoWindow_, *window());
  }
  player_->setVideoOutput(videoWindow_);
  const QSize size = player_->metaData().value(QMediaMetaData::Resolution).toSize();
  videoWindow_->setWindowTitle(QFileInfo(fileName_).fileName());
  videoPlacer_->Fit(size.isValid() && !size.isEmpty() ? size : kDefaultVideoSize);
}

// The window manager's close (its button, Alt+F4) stops the video as Stop
// does, rather than leave it sounding unseen; Play shows the window again.
bool TMediaPlayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == videoWindow_ && event->type() == QEvent::Close && player_ != nullptr) Stop();
  return QWidget::eventFilter(watched, event);
}

void TMediaPlayer::ShowVideoWhilePlaying() {
  if (videoWindow_ != nullptr && player_ != nullptr && player_->hasVideo() &&
      player_->playbackState() == QMediaPlayer::PlayingState)
    videoWindow_->show();
}
