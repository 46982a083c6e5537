/*
 * Draws the transport buttons' icons as vector shapes and works out which buttons a playback state
 * allows. An icon holds no finished picture: its engine keeps the button and a guarded pointer to
 * the host, and looks up shape and colour at each paint. Requests for a pixmap go through the same
 * paint code. The enabled set is computed from its arguments alone, and it and the names are
 * indexed by the enum's order.
 */
#include "media_buttons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace {

// Every icon is drawn on a 16 by 16 grid, scaled to the size asked for.
constexpr qreal kGrid = 16;

QPainterPath Triangle(QPointF a, QPointF b, QPointF c) {
  QPainterPath path;
  path.moveTo(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  return path;
}

QPainterPath Box(qreal left, qreal top, qreal width, qreal height) {
  QPainterPath path;
  path.addRect(left, top, width, height);
  return path;
}

// Adding two paths unites them, so a two-part icon is filled in one call. A value outside the enum
// gives an empty path, which draws nothing.
QPainterPath Shape(TMediaButton button) {
  switch (button) {
    case TMediaButton::Play: return Triangle({4, 3}, {13, 8}, {4, 13});
    case TMediaButton::Pause: return Box(4, 3, 3, 10) + Box(9, 3, 3, 10);
    case TMediaButton::Stop: return Box(4, 4, 8, 8);
    case TMediaButton::Next: return Triangle({3, 3}, {10, 8}, {3, 13}) + Box(11, 3, 2, 10);
    case TMediaButton::Prev: return Box(3, 3, 2, 10) + Triangle({13, 3}, {6, 8}, {13, 13});
    case TMediaButton::Step:
      return Triangle({2, 4}, {8, 8}, {2, 12}) + Triangle({8, 4}, {14, 8}, {8, 12});
    case TMediaButton::Back:
      return Triangle({14, 4}, {8, 8}, {14, 12}) + Triangle({8, 4}, {2, 8}, {8, 12});
    case TMediaButton::Record: {
      QPainterPath dot;
      dot.addEllipse(QPointF(8, 8), 5, 5);
      return dot;
    }
    case TMediaButton::Eject: return Triangle({8, 2}, {14, 9}, {2, 9}) + Box(2, 11, 12, 3);
  }
  return {};
}

// Draws the button's shape at any size and pixel ratio in the host's
// current palette: its button text colour, or the disabled one. Record is
// red by convention while it could be pressed.
class TMediaIconEngine : public QIconEngine {
 public:
  TMediaIconEngine(TMediaButton button, const QWidget& host) : button_(button), host_(&host) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Colour(mode));
    const qreal side = qMin(rect.width(), rect.height());
    // Centres the largest square that fits: in a 32 by 20 rectangle the side is 20, the origin
    // moves to (6, 0) and one grid unit becomes 1.25. QRectF keeps the centre exact where QRect
    // would round it.
    painter->translate(QRectF(rect).center() - QPointF(side, side) / 2);
    painter->scale(side / kGrid, side / kGrid);
    painter->drawPath(Shape(button_));
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // Drawn in device pixels (`size` counts them) for the screen's pixel
  // ratio, so sharp at any scale.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    {
      QPainter painter(&pixmap);
      paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    }
    // Set only after painting: a painter on a pixmap with ratio 2 would double its coordinates,
    // and the shape would run off the edge.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
  }

  QIconEngine* clone() const override { return new TMediaIconEngine(*this); }

 private:
  QColor Colour(QIcon::Mode mode) const {
    // The icon may outlive its host; the pointer is then null and the default palette serves.
    const QPalette palette = host_ != nullptr ? host_->palette() : QPalette();
    // Tested before Record, so a disabled Record loses its red.
    if (mode == QIcon::Disabled) return palette.color(QPalette::Disabled, QPalette::ButtonText);
    if (button_ == TMediaButton::Record) return kRecordRed;
    return palette.color(QPalette::Active, QPalette::ButtonText);
  }

  static constexpr QColor kRecordRed{0xc0, 0x20, 0x20};
  TMediaButton button_;
  QPointer<const QWidget> host_;
};

}  // namespace

TMediaButtonSet EnabledMediaButtons(bool mediaOpen, QMediaPlayer::PlaybackState state,
                                    bool seekable) {
  TMediaButtonSet enabled{};
  if (!mediaOpen) return enabled;
  // Paused counts as running: Play, Pause and Stop are then all enabled, while stopped leaves just
  // Play of the three.
  const bool running = state != QMediaPlayer::StoppedState;
  enabled[ButtonIndex(TMediaButton::Play)] = state != QMediaPlayer::PlayingState;
  enabled[ButtonIndex(TMediaButton::Pause)] = running;
  enabled[ButtonIndex(TMediaButton::Stop)] = running;
  for (TMediaButton seek : {TMediaButton::Next, TMediaButton::Prev, TMediaButton::Step,
                            TMediaButton::Back})
    enabled[ButtonIndex(seek)] = seekable;
  return enabled;
}

QIcon MediaButtonIcon(TMediaButton button, const QWidget& host) {
  // The icon takes ownership of the engine.
  return QIcon(new TMediaIconEngine(button, host));
}

QString MediaButtonName(TMediaButton button) {
  // Must keep the enum's order; a missing entry would still compile and shift or empty the names
  // after it.
  static const std::array<const char*, kMediaButtonCount> names = {
      "Play", "Pause", "Stop", "Next", "Previous", "Step", "Back", "Record", "Eject"};
  return QString::fromLatin1(names[static_cast<std::size_t>(ButtonIndex(button))]);
}
