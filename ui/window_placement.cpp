#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Where the design puts the window: its frame's top-left corner and its
// outer size, frame and caption included.
constexpr QPoint kStoredPosition(251, 158);
constexpr QSize kOuterSize(289, 345);

}  // namespace

void TWindowPlacement::Place() { window_.move(PlaceOnScreen()); }

// The stored position stands where the whole window fits on the screen
// there; elsewhere (a small screen, or a large scale) the window moves just
// enough to lie inside the screen's available area, its top-left corner
// first where it is larger than that area. The outer size is the design's,
// so the place is known before the window manager has framed the window.
QPoint TWindowPlacement::PlaceOnScreen() const {
  const QScreen* shown = QGuiApplication::screenAt(kStoredPosition);
  if (shown == nullptr) shown = QGuiApplication::primaryScreen();
  if (shown == nullptr) return kStoredPosition;
  const QRect available = shown->availableGeometry();
  const QRect outer(kStoredPosition, kOuterSize);
  return {std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())),
          std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height()))};
}

// The outer size includes the frame, which is known only once the window
// is on screen: at once on some platforms, after the window manager has
// framed (and so moved) the window on X11. The client area is fitted once;
// without a frame (a bare X server) it takes the whole outer size.
void TWindowPlacement::Shown() {
  QTimer::singleShot(0, &window_, [this] { FitOuterSize(); });
}

void TWindowPlacement::Moved() { FitOuterSize(); }

void TWindowPlacement::FitOuterSize() {
  const QSize frame = window_.frameGeometry().size() - window_.size();
  if (outerSizeFitted_ || (frame.width() <= 0 && frame.height() <= 0)) return;
  outerSizeFitted_ = true;
  window_.resize(kOuterSize - frame);
}
