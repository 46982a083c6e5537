#include "cached_paint_style.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Enough for every position of a bar of the window's size at twice its
// scale, and a few states of the box.
constexpr int kCacheBytes = 8 * 1024 * 1024;

// A pixmap copied through `painter` lands on device pixels exactly as the
// style's own drawing would: no scaling, rotation, fraction or fading.
bool CopiesPixelForPixel(const QPainter* painter) {
  const QTransform& transform = painter->worldTransform();
  return transform.type() <= QTransform::TxTranslate && transform.dx() == std::round(transform.dx()) &&
         transform.dy() == std::round(transform.dy()) && painter->opacity() == 1.0 &&
         painter->compositionMode() == QPainter::CompositionMode_SourceOver;
}

TPaintKey FrameKey(const QStyleOptionFrame& frame) {
  TPaintKey key;
  key.element = int(QStyle::PE_PanelLineEdit);
  key.fields[0] = frame.lineWidth;
  key.fields[1] = frame.midLineWidth;
  key.fields[2] = int(frame.features);
  key.fields[3] = int(frame.frameShape);
  return key;
}

TPaintKey BarKey(const QStyleOptionProgressBar& bar, const QFont& font) {
  TPaintKey key;
  key.element = -1 - int(QStyle::CE_ProgressBar);  // apart from the primitives
  key.fields[0] = bar.minimum;
  key.fields[1] = bar.maximum;
  key.fields[2] = bar.progress;
  key.fields[3] = int(bar.invertedAppearance) | int(bar.bottomToTop) << 1;
  key.fields[4] = int(bar.textAlignment);
  if (bar.textVisible) key.text = bar.text + '\n' + font.key();
  return key;
}

// The part of two equally large 32-bit images where they differ, in
// pixels. Rows are compared whole first: a step of the bar changes few.
QRect DifferingArea(const QImage& a, const QImage& b) {
  int top = a.height(), bottom = -1, left = a.width(), right = -1;
  const size_t rowBytes = size_t(a.width()) * sizeof(QRgb);
  for (int y = 0; y < a.height(); ++y) {
    const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    if (std::memcmp(rowA, rowB, rowBytes) == 0) continue;
    top = std::min(top, y), bottom = y;
    for (int x = 0; x < a.width(); ++x)
      if (rowA[x] != rowB[x]) left = std::min(left, x), right = std::max(right, x);
  }
  return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The widget's area that covers `pixels` of a picture drawn at `ratio`.
QRect LogicalArea(const QRect& pixels, qreal ratio) {
  const QPoint topLeft(int(std::floor(pixels.left() / ratio)), int(std::floor(pixels.top() / ratio)));
  const QPoint end(int(std::ceil((pixels.right() + 1) / ratio)), int(std::ceil((pixels.bottom() + 1) / ratio)));
  return QRect(topLeft, end - QPoint(1, 1));
}

}  // namespace

QBrush BrushBehind(const QWidget* widget) {
  for (const QWidget* under = widget->parentWidget(); under != nullptr; under = under->parentWidget())
    if (under->isWindow() || under->autoFillBackground()) return under->palette().brush(under->backgroundRole());
  return widget->palette().brush(widget->backgroundRole());
}

size_t qHash(const TPaintKey& key, size_t seed) {
  return qHashMulti(seed, key.element, key.size, key.state, key.direction, key.palette, key.colourGroup,
                    key.behind, key.pixelRatio, key.fields[0], key.fields[1], key.fields[2], key.fields[3],
                    key.fields[4], key.fields[5], key.text);
}

TCachedPaintStyle::TCachedPaintStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), pixmaps_(kCacheBytes) {}

void TCachedPaintStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                      const QWidget* widget) const {
  if (element == PE_PanelLineEdit && qobject_cast<const QLineEdit*>(widget) != nullptr)
    if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
      TDrawing drawn;
      DrawCached(FrameKey(*frame), option, painter, widget,
                 [&](QPainter* into) { baseStyle()->drawPrimitive(element, option, into, widget); }, &drawn);
      return;
    }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// A bar whose range is empty shows a busy animation, which is not cached.
void TCachedPaintStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
  if (element == CE_ProgressBar && widget != nullptr)
    if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option); bar && bar->minimum < bar->maximum) {
      TDrawing drawn;
      const QPixmap picture =
          DrawCached(BarKey(*bar, painter->font()), option, painter, widget,
                     [&](QPainter* into) { baseStyle()->drawControl(element, option, into, widget); }, &drawn);
      if (picture.isNull()) {
        barsShown_.remove(widget);
      } else {
        TBarShown& shown = barsShown_[widget];
        shown.option = *bar;
        shown.drawing = drawn;
        shown.picture = picture.toImage();
      }
      return;
    }
  QProxyStyle::drawControl(element, option, painter, widget);
}

// Draws `option->rect` from a pixmap that `draw` painted once onto the
// background behind the widget. Where a copy would not match the style's
// own drawing (a patterned background, a scaled painter), it paints the
// background and draws directly; it returns the picture it copied, if any.
template <class Draw>
QPixmap TCachedPaintStyle::DrawCached(TPaintKey key, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget, Draw&& draw, TDrawing* drawn) const {
  const QBrush behind = BrushBehind(widget);
  if (behind.style() != Qt::SolidPattern || option->rect.isEmpty() || painter->device() == nullptr ||
      !CopiesPixelForPixel(painter)) {
    painter->fillRect(option->rect, behind);
    draw(painter);
    return {};
  }
  *drawn = {painter->renderHints(), painter->font(), painter->pen(), painter->brush(), painter->background(),
            painter->backgroundMode(), behind.color(), painter->device()->devicePixelRatioF()};
  const QPixmap picture = Picture(key, option, *drawn, draw);
  painter->drawPixmap(option->rect.topLeft(), picture);
  return picture;
}

// The picture of `option` drawn by `draw` as `drawing` says, from the
// cache or drawn now and kept.
template <class Draw>
QPixmap TCachedPaintStyle::Picture(TPaintKey key, const QStyleOption* option, const TDrawing& drawing,
                                   Draw&& draw) const {
  key.size = option->rect.size();
  key.state = unsigned(option->state);
  key.direction = int(option->direction);
  key.palette = option->palette.cacheKey();
  key.colourGroup = int(option->palette.currentColorGroup());
  key.behind = drawing.behind.rgba();
  key.pixelRatio = drawing.pixelRatio;
  if (const QPixmap* cached = pixmaps_.object(key)) return *cached;
  QPixmap picture(option->rect.size() * drawing.pixelRatio);
  picture.setDevicePixelRatio(drawing.pixelRatio);
  picture.fill(drawing.behind);
  QPainter into(&picture);
  into.setRenderHints(drawing.hints);
  into.setFont(drawing.font);
  into.setPen(drawing.pen);
  into.setBrush(drawing.brush);
  into.setBackground(drawing.background);
  into.setBackgroundMode(drawing.backgroundMode);
  into.translate(-option->rect.topLeft());
  draw(&into);
  into.end();
  pixmaps_.insert(key, new QPixmap(picture), qint64(picture.width()) * picture.height() * 4);
  return picture;
}

QPixmap TCachedPaintStyle::BarPicture(const QStyleOptionProgressBar& bar, const TDrawing& drawing,
                                      const QWidget* widget) const {
  return Picture(BarKey(bar, drawing.font), &bar, drawing,
                 [&](QPainter* into) { baseStyle()->drawControl(CE_ProgressBar, &bar, into, widget); });
}

// Marks for repainting the part of the bar where its drawing at `value`
// differs from the one on screen; all of it where that is not known.
void TCachedPaintStyle::BarValueChanged(int value) {
  auto* bar = qobject_cast<QProgressBar*>(sender());
  if (bar == nullptr) return;
  const auto shown = barsShown_.find(bar);
  if (shown == barsShown_.end() || bar->isTextVisible() || shown->option.rect != bar->rect())
    return bar->update();
  const int onScreen = shown->option.progress;
  shown->option.progress = value;
  const QImage next = BarPicture(shown->option, shown->drawing, bar).toImage();
  shown->option.progress = onScreen;
  if (next.size() != shown->picture.size() || next.format() != shown->picture.format() || next.depth() != 32)
    return bar->update();
  const QRect differing = DifferingArea(shown->picture, next);
  if (!differing.isEmpty())
    bar->update(LogicalArea(differing, shown->drawing.pixelRatio).translated(shown->option.rect.topLeft()));
}

void TCachedPaintStyle::ForgetBar(QObject* bar) { barsShown_.remove(static_cast<QWidget*>(bar)); }

// The controls cover their whole area, so Qt need not paint what is behind
// them first. The underlying style's polish may set the attribute's
// neighbours, so it goes on after it.
void TCachedPaintStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (qobject_cast<QLineEdit*>(widget) == nullptr && qobject_cast<QProgressBar*>(widget) == nullptr) return;
  widget->setAttribute(Qt::WA_OpaquePaintEvent);
  if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    connect(bar, &QProgressBar::valueChanged, this, &TCachedPaintStyle::BarValueChanged, Qt::UniqueConnection);
    connect(bar, &QObject::destroyed, this, &TCachedPaintStyle::ForgetBar, Qt::UniqueConnection);
  }
}

void TCachedPaintStyle::unpolish(QWidget* widget) {
  if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    disconnect(bar, &QProgressBar::valueChanged, this, &TCachedPaintStyle::BarValueChanged);
    disconnect(bar, &QObject::destroyed, this, &TCachedPaintStyle::ForgetBar);
    barsShown_.remove(widget);
  }
  if (qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QProgressBar*>(widget) != nullptr)
    widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
  QProxyStyle::unpolish(widget);
}

void UseCachedPaints(QWidget* widget) {
  static QPointer<TCachedPaintStyle> shared;
  if (shared == nullptr) {
    shared = new TCachedPaintStyle;
    shared->setParent(qApp);
  }
  widget->setStyle(shared);
}
