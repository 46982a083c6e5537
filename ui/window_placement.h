#pragma once
// The window's designed place and outer size: its frame's top-left corner
// where the whole window fits on the screen there, moved just enough to fit
// elsewhere, and its outer size, frame and caption included, fitted once
// the frame is known.

#include <QPoint>

class QWidget;

class TWindowPlacement {
 public:
  explicit TWindowPlacement(QWidget& window) : window_(window) {}

  // Moves the window to its place, before it is shown.
  void Place();
  // The window has been shown, or moved.
  void Shown();
  void Moved();

 private:
  QPoint PlaceOnScreen() const;
  void FitOuterSize();

  QWidget& window_;
  bool outerSizeFitted_ = false;
};
