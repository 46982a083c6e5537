/*
 * Subtracts the client rectangle from the outer one side by side; an unframed window gives four
 * zeros, which isNull() takes as no frame.
 */
#include "frame_margins.h"

#include <QWidget>

QMargins FrameMargins(const QWidget& window) {
  const QRect outer = window.frameGeometry(), inner = window.geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

QMargins FrameMarginsOr(const QWidget& window, const QWidget& alike) {
  const QMargins own = FrameMargins(window);
  return own.isNull() ? FrameMargins(alike) : own;
}
