/*
 * Ties the open player to its buttons, transport, video window and gain. Open closes the old
 * media, has a new player built by MakePlayer and passes it to Adopt, which wires it up; Close
 * undoes that. A button goes through Press to the transport, which calls back into Mute around a
 * halt. player_, audioOutput_ and transport_ are set together and cleared together, so a check of
 * one stands for the others.
 */
#include "media_player.h"

#include "freed_memory.h"

#include "gst_stream_volume.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoFrame>

#include <algorithm>
#include <utility>

TMediaPlayer::TMediaPlayer(QWidget* parent)
    : QWidget(parent),
      buttons_(*this, [this](TMediaButton button) { Press(button); }),
      video_(*this),
      streamVolume_(std::make_unique<TGstStreamVolume>()) {
  buttons_.LayOut();
  buttons_.Update(player_);
  // The window manager's close stops the video as Stop does, rather than
  // leave it sounding unseen; Play shows the window again.
  connect(&video_, &TVideoWindow::Closed, this, [this] {
    if (transport_ != nullptr) transport_->Stop();
  });
  connect(&video_, &TVideoWindow::FrameShown, this, [this](const QVideoFrame& frame) {
    if (transport_ != nullptr) transport_->FrameShown(frame);
  });
}

// Close uses buttons_ and video_, so it must run here while they still exist; QWidget would delete
// a child player only after they are gone.
TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  buttons_.LayOut();
}

void TMediaPlayer::Open() {
  Close();
  QMediaPlayer* player = opening_.Open(fileName_, [this] { return MakePlayer(); });
  if (player != nullptr) Adopt(*player);
}

QMediaPlayer* TMediaPlayer::MakePlayer() {
  auto* player = new QMediaPlayer(this);
  QAudioOutput* output = streamVolume_->MakeAudioOutput(player);
  streamVolume_->Apply(*output, volume_, false);
  player->setAudioOutput(output);
  return player;
}

void TMediaPlayer::Adopt(QMediaPlayer& player) {
  player_ = &player;
  audioOutput_ = player.audioOutput();
  // Close does not reset opensDone_, so a number is not reused: open, close, open gives 1, 0, 2.
  deviceId_ = ++opensDone_;
  transport_ = std::make_unique<TMediaTransport>(player, video_,
                                                 [this](bool muted) { Mute(muted); });
  connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] {
    buttons_.Update(player_, true);
  });
  connect(player_, &QMediaPlayer::seekableChanged, this, [this] { buttons_.Update(player_); });
  connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] {
    if (player_ != nullptr) video_.ShowWhilePlaying(*player_);
  });
  if (player_->hasVideo()) video_.Attach(*player_, fileName_);
  buttons_.Update(player_);
  TellGainAgain();
}

void TMediaPlayer::TellGainAgain() {
  streamVolume_->SendAgain();
  streamVolume_->Apply(*audioOutput_, volume_, false);
}

void TMediaPlayer::Close() {
  if (player_ == nullptr) return;
  // Cleared before stop(), so a state change signalled from there finds player_ null and cannot
  // show the video window again.
  QMediaPlayer* closing = std::exchange(player_, nullptr);
  audioOutput_ = nullptr;
  deviceId_ = 0;
  // The transport holds a reference to the player, so it goes first.
  transport_.reset();
  closing->stop();
  delete closing;
  // The video window stays for the next video, without the closed one's pictures.
  video_.Release();
  ReturnFreedMemory();
  buttons_.Update(player_);
}

void TMediaPlayer::SetVolume(float gain) {
  // Kept even with nothing open, for MakePlayer to apply: 1.5 is stored as 1.0.
  volume_ = std::clamp(gain, 0.0f, 1.0f);
  if (audioOutput_ != nullptr) streamVolume_->Apply(*audioOutput_, volume_, false);
}

void TMediaPlayer::Mute(bool muted) {
  if (audioOutput_ != nullptr) streamVolume_->Apply(*audioOutput_, volume_, muted);
}

void TMediaPlayer::Press(TMediaButton button) {
  if (transport_ == nullptr) return;
  if (button == TMediaButton::Play || button == TMediaButton::Pause) TellGainAgain();
  transport_->Press(button);
}
