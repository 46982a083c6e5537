#include "video_window_placer.h"

#include "frame_margins.h"
#include "video_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace {

bool CanPlaceWindows() { return !QGuiApplication::platformName().startsWith("wayland"); }

}  // namespace

TVideoWindowPlacer::TVideoWindowPlacer(QWidget& videoWindow, QWidget& mainWindow)
    : QObject(&videoWindow), video_(videoWindow), main_(mainWindow) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] {
    if (video_.isVisible()) Place();
  });
  video_.installEventFilter(this);
  main_.installEventFilter(this);
}

void TVideoWindowPlacer::Fit(const QSize& video) {
  videoSize_ = video;
  Place(true);
}

// The Show event comes before the window is mapped: placed then, it
// appears in its place. Its frame is known once the window manager has
// framed it, which moves or resizes it.
bool TVideoWindowPlacer::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == &video_ && type == QEvent::Show) Place();
  if (type == QEvent::Move || type == QEvent::Resize || (watched == &main_ && type == QEvent::Show))
    settle_.start();
  return QObject::eventFilter(watched, event);
}

// Until the video window has been framed, its frame is taken to be the
// main window's, which the same window manager decorates. The window is
// placed by its client area (see frame_margins.h).
void TVideoWindowPlacer::Place(bool newVideo) {
  const QScreen* screen = main_.screen();
  if (screen == nullptr || videoSize_.isEmpty()) return;
  const QMargins frame = FrameMarginsOr(video_, main_);
  const bool placing = CanPlaceWindows();
  const QRect mainFrame = placing && main_.isVisible() ? main_.frameGeometry() : QRect();
  const TVideoPlacement placement(screen->availableGeometry(), mainFrame, frame);
  const QRect present = video_.geometry().marginsAdded(frame);
  if (placed_ && !newVideo && placement.Free(present)) return;
  const QRect client = placement.Client(placement.Frame(
      videoSize_, placed_ ? std::optional<QPoint>(present.topLeft()) : std::nullopt));
  if (!placing && video_.size() != client.size()) video_.resize(client.size());
  if (placing && video_.geometry() != client) video_.setGeometry(client);
  placed_ = true;
}
