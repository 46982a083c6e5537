#pragma once
// Keeps a video's window beside the main window, never over it (see
// TVideoPlacement): placed when a video opens, when the window shows, and
// again whenever the main window or the video window stands somewhere new,
// so a main window dragged over the video sends the video aside, and a
// place (and a size) the user gave the video window is kept while it
// stays free; a new video sets the size anew.
//
// On Wayland a program cannot place its windows, nor learn where they
// are: there the window is only sized, to fit the screen's available area.

#include <QObject>
#include <QSize>
#include <QTimer>

class QWidget;

class TVideoWindowPlacer : public QObject {
  Q_OBJECT

 public:
  TVideoWindowPlacer(QWidget& videoWindow, QWidget& mainWindow);

  // Sizes and places the window for a newly opened video of `video` pixels.
  void Fit(const QSize& video);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A window being dragged reports each step; it is placed once it has
  // stood still this long, not snatched from under the pointer.
  static constexpr int kSettleMs = 200;

  void Place(bool newVideo = false);

  QWidget& video_;
  QWidget& main_;
  QSize videoSize_;
  bool placed_ = false;  // the window stands where this placer, or the user, put it
  QTimer settle_;
};
