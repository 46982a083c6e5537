/*
 * Decides which transport buttons can be pressed and gives each its icon and name.
 * EnabledMediaButtons works from the state it is passed alone, and MediaButtonIcon takes the
 * style's standard icons, with DrawnIcon painting Record and Eject. ButtonIndex gives a button's
 * place both in the enabled set and in the name table.
 */
#include "media_buttons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

namespace {

constexpr int kDrawnIconSize = 16;

QIcon DrawnIcon(const QWidget& host, bool eject) {
  QPixmap pixmap(kDrawnIconSize, kDrawnIconSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Read once, while drawing: a later palette change leaves an icon already made as it was.
  painter.setBrush(host.palette().color(QPalette::ButtonText));
  if (eject) {
    QPainterPath triangle;
    triangle.moveTo(8, 2);
    triangle.lineTo(14, 9);
    triangle.lineTo(2, 9);
    triangle.closeSubpath();
    painter.drawPath(triangle);
    painter.drawRect(2, 11, 12, 3);
  } else {
    painter.setBrush(QColor(0xc0, 0x20, 0x20));  // record is red by convention
    painter.drawEllipse(QPointF(8, 8), 5, 5);
  }
  return QIcon(pixmap);
}

}  // namespace

TMediaButtonSet EnabledMediaButtons(bool mediaOpen, QMediaPlayer::PlaybackState state,
                                    bool seekable) {
  // Record and Eject are not set below, so they stay off. Paused, seekable media turns on the
  // other seven; stopped, it loses Pause and Stop.
  TMediaButtonSet enabled{};
  if (!mediaOpen) return enabled;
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
  const QStyle* style = host.style();
  switch (button) {
    case TMediaButton::Play: return style->standardIcon(QStyle::SP_MediaPlay);
    case TMediaButton::Pause: return style->standardIcon(QStyle::SP_MediaPause);
    case TMediaButton::Stop: return style->standardIcon(QStyle::SP_MediaStop);
    case TMediaButton::Next: return style->standardIcon(QStyle::SP_MediaSkipForward);
    case TMediaButton::Prev: return style->standardIcon(QStyle::SP_MediaSkipBackward);
    case TMediaButton::Step: return style->standardIcon(QStyle::SP_MediaSeekForward);
    case TMediaButton::Back: return style->standardIcon(QStyle::SP_MediaSeekBackward);
    case TMediaButton::Record: return DrawnIcon(host, false);
    case TMediaButton::Eject: return DrawnIcon(host, true);
  }
  // Reached only by a value with no case above, which gets a null icon.
  return {};
}

QString MediaButtonName(TMediaButton button) {
  // Must follow the order of ButtonIndex. A name too many fails to compile, but one too few leaves
  // a null pointer, which reads as an empty name.
  static const std::array<const char*, kMediaButtonCount> names = {
      "Play", "Pause", "Stop", "Next", "Previous", "Step", "Back", "Record", "Eject"};
  return QString::fromLatin1(names[static_cast<std::size_t>(ButtonIndex(button))]);
}
