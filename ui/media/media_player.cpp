#include "media_player.h"

#include "frame_step.h"
#include "live_wait.h"
#include "media_file_check.h"

#include "gst_source_gate.h"
#include "media_error_text.h"

#include <QAudioOutput>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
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

TMediaPlayer::TMediaPlayer(QWidget* parent) : QWidget(parent) {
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

void TMediaPlayer::UpdateButtons() {
  const TMediaButtonSet enabled =
      player_ == nullptr
          ? EnabledMediaButtons(false, QMediaPlayer::StoppedState, false)
          : EnabledMediaButtons(true, player_->playbackState(), player_->isSeekable());
  for (int index = 0; index < kMediaButtonCount; ++index) buttons_[index]->setEnabled(enabled[index]);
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
  auto* output = new QAudioOutput(player);
  output->setMuted(true);  // until the sound stream has been started once
  player->setAudioOutput(output);
  const std::optional<QString> failure = LoadSource(*player, QUrl::fromLocalFile(fileName_));
  if (failure || givingUp_) {
    delete player;
    if (givingUp_) return;
    throw EMediaError(failure->isEmpty() ? kUnknownMediaError : failure->toStdString());
  }
  StartSoundStreamOnce(*player, *output);
  if (givingUp_) {
    delete player;
    return;
  }
  Adopt(player, output);
}

void TMediaPlayer::GiveUpOpening() {
  if (opening_) givingUp_ = true;
}

// Opening prerolls the file into a sound-server stream that waits, corked,
// for the first play. PulseAudio's clock of a stream that has never played
// runs on while it waits, and GStreamer's sink, timed by it, would start the
// first sound as late as the user took to press Play (after a Stop it is
// not so). So the open plays the file, muted, until the stream runs, then
// pauses it and goes back to the start, which prerolls it again at the
// volume asked for; the first Play then sounds as soon as a later one.
void TMediaPlayer::StartSoundStreamOnce(QMediaPlayer& player, QAudioOutput& output) {
  if (player.hasAudio()) {
    player.play();
    WaitWhileLive([&] { return givingUp_ || player.position() > 0; }, kSoundStartTimeoutMs);
    player.pause();
  }
  output.setVolume(volume_);
  output.setMuted(false);
  player.stop();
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
  connect(player_, &QMediaPlayer::playbackStateChanged, this, &TMediaPlayer::UpdateButtons);
  connect(player_, &QMediaPlayer::seekableChanged, this, &TMediaPlayer::UpdateButtons);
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
  if (videoWindow_ != nullptr) videoWindow_->hide();
  UpdateButtons();
}

void TMediaPlayer::SetVolume(float gain) {
  volume_ = std::clamp(gain, 0.0f, 1.0f);
  if (audioOutput_ != nullptr) audioOutput_->setVolume(volume_);
}

void TMediaPlayer::Press(TMediaButton button) {
  if (player_ == nullptr) return;
  switch (button) {
    case TMediaButton::Play: Play(); break;
    case TMediaButton::Pause: PauseOrResume(); break;
    case TMediaButton::Stop: player_->stop(); break;
    case TMediaButton::Next: player_->setPosition(player_->duration()); break;
    case TMediaButton::Prev: player_->setPosition(0); break;
    case TMediaButton::Step: StepBy(1); break;
    case TMediaButton::Back: StepBy(-1); break;
    case TMediaButton::Record:
    case TMediaButton::Eject: break;  // never enabled
  }
}

// Playing from the end starts again from the beginning.
void TMediaPlayer::Play() {
  const bool atEnd = player_->mediaStatus() == QMediaPlayer::EndOfMedia ||
                     (player_->duration() > 0 && player_->position() >= player_->duration());
  if (atEnd) player_->setPosition(0);
  player_->play();
}

void TMediaPlayer::PauseOrResume() {
  if (player_->playbackState() == QMediaPlayer::PausedState)
    player_->play();
  else
    player_->pause();
}

// Video moves by whole frames from the frame on screen, sound by a short
// fixed step from the position.
void TMediaPlayer::StepBy(int steps) {
  const qint64 end = std::max<qint64>(player_->duration(), 0);
  const double rate = player_->metaData().value(QMediaMetaData::VideoFrameRate).toDouble();
  if (!player_->hasVideo() || !(rate > 0.0)) {
    player_->setPosition(std::clamp<qint64>(player_->position() + steps * kSoundStepMs, 0, end));
    return;
  }
  const qint64 from = frameOnScreenUs_.value_or(player_->position() * 1000);
  const qint64 target = std::min(FrameStepTarget(from, rate, steps), end);
  frameOnScreenUs_ = target * 1000;  // a press before the frame arrives counts from it
  player_->setPosition(target);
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
    videoWindow_->setAttribute(Qt::WA_QuitOnClose, false);
    connect(videoWindow_->videoSink(), &QVideoSink::videoFrameChanged, this,
            &TMediaPlayer::FrameShown);
    videoWindow_->installEventFilter(this);
  }
  player_->setVideoOutput(videoWindow_);
  const QSize size = player_->metaData().value(QMediaMetaData::Resolution).toSize();
  videoSize_ = size.isValid() && !size.isEmpty() ? size : kDefaultVideoSize;
  videoWindow_->resize(videoSize_);
  videoWindow_->setWindowTitle(QFileInfo(fileName_).fileName());
  FitVideoWindow();
}

namespace {

QMargins FrameMargins(const QWidget& window) {
  const QRect outer = window.frameGeometry(), inner = window.geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

}  // namespace

// The video's own size where the screen's available area holds it with the
// frame, else the largest of its shape that it holds; the frame is the
// video window's own once it is on screen, the main window's until then.
void TMediaPlayer::FitVideoWindow() {
  const QScreen* screen = window()->screen();
  if (videoWindow_ == nullptr || screen == nullptr) return;
  QMargins frame = FrameMargins(*videoWindow_);
  if (frame.isNull()) frame = FrameMargins(*window());
  const QRect area = screen->availableGeometry();
  const QSize room = area.size().shrunkBy(frame);
  QSize size = videoSize_;
  if (size.width() > room.width() || size.height() > room.height())
    size = size.scaled(room, Qt::KeepAspectRatio);
  if (videoWindow_->size() != size) videoWindow_->resize(size);
  if (!videoWindow_->isVisible()) return;
  const QRect outer(videoWindow_->frameGeometry().topLeft(), size.grownBy(frame));
  const QPoint inside(std::clamp(outer.left(), area.left(), area.right() + 1 - outer.width()),
                      std::clamp(outer.top(), area.top(), area.bottom() + 1 - outer.height()));
  if (inside != outer.topLeft()) videoWindow_->move(inside);
}

// The frame is known, and the window placed, only once it is on screen.
bool TMediaPlayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == videoWindow_ && (event->type() == QEvent::Show || event->type() == QEvent::Move))
    QTimer::singleShot(0, this, &TMediaPlayer::FitVideoWindow);
  return QWidget::eventFilter(watched, event);
}

void TMediaPlayer::ShowVideoWhilePlaying() {
  if (videoWindow_ != nullptr && player_ != nullptr && player_->hasVideo() &&
      player_->playbackState() == QMediaPlayer::PlayingState)
    videoWindow_->show();
}
