#pragma once
// Where a video's window goes on the screen: beside the main window, never
// over it, so that the reading, the bar and the LED stay in sight while a
// video plays. Pure geometry, in screen pixels; the window's own frame (the
// window manager's decoration) counts as part of it.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

class TVideoPlacement {
 public:
  // `area` is the screen's available area; `mainFrame` the main window's
  // outer rectangle, none (empty) while it is not shown; `frame` what the
  // window manager adds around the video window's client area.
  TVideoPlacement(const QRect& area, const QRect& mainFrame, const QMargins& frame);

  // The largest rectangles of the area that leave the main window's frame
  // free: the strips to its right, below, to its left and above it, in
  // that order, those with no room left out; the whole area when the main
  // window is not on it.
  std::vector<QRect> FreeRects() const;

  // The video window's outer rectangle for a video of `video` pixels: in
  // the free rectangle that shows the video largest (at its own size, or
  // scaled down keeping its shape; the first of equals), as close to the
  // main window's top-left corner as that rectangle allows, which puts it
  // against the main window's side. `kept`, the window's present outer
  // top-left corner, is kept where the window fits there free. With no
  // free rectangle that holds the video at kMinimumSide or more, the
  // whole area is used, as if there were no main window.
  QRect Frame(const QSize& video, std::optional<QPoint> kept = std::nullopt) const;

  // The client area inside an outer rectangle from Frame.
  QRect Client(const QRect& outer) const { return outer.marginsRemoved(frame_); }

  // An outer rectangle that lies inside the area and off the main window.
  bool Free(const QRect& outer) const;

  // A video scaled smaller than this on either side (unless its own is)
  // is no longer worth showing beside the main window.
  static constexpr int kMinimumSide = 64;

 private:
  struct TRoom {
    QRect rect;   // a free rectangle
    QSize video;  // the video's size in it
  };
  std::optional<TRoom> BestRoom(const QSize& video) const;
  QSize Fitted(const QSize& video, const QRect& room) const;

  QRect area_;
  QRect main_;  // the part of the main window's frame on the area
  QMargins frame_;
};
