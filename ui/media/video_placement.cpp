#include "video_placement.h"

#include <algorithm>

namespace {

qint64 Pixels(const QSize& size) { return qint64(size.width()) * size.height(); }

// The top-left corner nearest `wanted` at which `size` lies inside `room`.
QPoint Nearest(const QPoint& wanted, const QSize& size, const QRect& room) {
  return {std::clamp(wanted.x(), room.left(), room.right() + 1 - size.width()),
          std::clamp(wanted.y(), room.top(), room.bottom() + 1 - size.height())};
}

}  // namespace

TVideoPlacement::TVideoPlacement(const QRect& area, const QRect& mainFrame, const QMargins& frame)
    : area_(area), main_(mainFrame.intersected(area)), frame_(frame) {}

std::vector<QRect> TVideoPlacement::FreeRects() const {
  if (main_.isEmpty()) return {area_};
  const QRect strips[] = {
      QRect(QPoint(main_.right() + 1, area_.top()), area_.bottomRight()),
      QRect(QPoint(area_.left(), main_.bottom() + 1), area_.bottomRight()),
      QRect(area_.topLeft(), QPoint(main_.left() - 1, area_.bottom())),
      QRect(area_.topLeft(), QPoint(area_.right(), main_.top() - 1)),
  };
  std::vector<QRect> free;
  for (const QRect& strip : strips)
    if (!strip.isEmpty()) free.push_back(strip);
  return free;
}

// The video's own size where the room holds it with the frame, else the
// largest of its shape that the room holds; empty where there is no room.
QSize TVideoPlacement::Fitted(const QSize& video, const QRect& room) const {
  const QSize inside = room.size().shrunkBy(frame_);
  if (inside.isEmpty() || video.isEmpty()) return {};
  if (video.width() <= inside.width() && video.height() <= inside.height()) return video;
  return video.scaled(inside, Qt::KeepAspectRatio);
}

bool TVideoPlacement::Free(const QRect& outer) const {
  return area_.contains(outer) && !outer.intersects(main_);
}

// Beside a main window, a video is shown no smaller than kMinimumSide.
std::optional<TVideoPlacement::TRoom> TVideoPlacement::BestRoom(const QSize& video) const {
  const QSize smallest =
      main_.isEmpty() ? QSize(1, 1) : video.boundedTo(QSize(kMinimumSide, kMinimumSide));
  std::optional<TRoom> best;
  for (const QRect& rect : FreeRects()) {
    const QSize size = Fitted(video, rect);
    if (size.width() >= smallest.width() && size.height() >= smallest.height() &&
        (!best || Pixels(size) > Pixels(best->video)))
      best = TRoom{rect, size};
  }
  return best;
}

QRect TVideoPlacement::Frame(const QSize& video, std::optional<QPoint> kept) const {
  const std::optional<TRoom> room = BestRoom(video);
  if (!room && !main_.isEmpty()) return TVideoPlacement(area_, QRect(), frame_).Frame(video, kept);
  if (!room) return {area_.topLeft(), video.grownBy(frame_)};  // no room even for the frame
  const QSize outer = room->video.grownBy(frame_);
  if (kept && Free(QRect(*kept, outer))) return {*kept, outer};
  return {Nearest(main_.isEmpty() ? area_.topLeft() : main_.topLeft(), outer, room->rect), outer};
}
