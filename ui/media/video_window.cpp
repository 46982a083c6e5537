#include "video_window.h"

#include "video_window_placer.h"
#include "video_window_release.h"

#include <QEvent>
#include <QFileInfo>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoSink>
#include <QVideoWidget>

namespace {

constexpr QSize kDefaultVideoSize(320, 240);

}  // namespace

TVideoWindow::TVideoWindow(QWidget& owner) : owner_(owner) {}

void TVideoWindow::Attach(QMediaPlayer& player, const QString& fileName) {
  if (window_ == nullptr) Create();
  player.setVideoOutput(window_);
  const QSize size = player.metaData().value(QMediaMetaData::Resolution).toSize();
  window_->setWindowTitle(QFileInfo(fileName).fileName());
  placer_->Fit(size.isValid() && !size.isEmpty() ? size : kDefaultVideoSize);
}

// A window of its own that does not keep the program running when the
// main window closes.
void TVideoWindow::Create() {
  window_ = new QVideoWidget(&owner_);
  window_->setWindowFlag(Qt::Window);
  // It only shows: the keyboard focus stays in the main window when it
  // appears on Play, and when it is clicked, so the keys go on working.
  window_->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  window_->setAttribute(Qt::WA_ShowWithoutActivating);
  window_->setAttribute(Qt::WA_QuitOnClose, false);
  connect(window_->videoSink(), &QVideoSink::videoFrameChanged, this, &TVideoWindow::FrameShown);
  window_->installEventFilter(this);
  placer_ = new TVideoWindowPlacer(*window_, *owner_.window());
}

void TVideoWindow::ShowWhilePlaying(const QMediaPlayer& player) {
  if (window_ != nullptr && player.hasVideo() &&
      player.playbackState() == QMediaPlayer::PlayingState)
    window_->show();
}

void TVideoWindow::Release() {
  if (window_ != nullptr) HideAndReleasePictures(*window_);
}

bool TVideoWindow::Shown() const { return window_ != nullptr && window_->isVisible(); }

bool TVideoWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close) emit Closed();
  return QObject::eventFilter(watched, event);
}
