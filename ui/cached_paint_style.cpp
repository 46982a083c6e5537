#include "cached_paint_style.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>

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

TPictureKey FrameKey(const QStyleOptionFrame& frame) {
  TPictureKey key;
  key.element = int(QStyle::PE_PanelLineEdit);
  key.fields[0] = frame.lineWidth;
  key.fields[1] = frame.midLineWidth;
  key.fields[2] = int(frame.features);
  key.fields[3] = int(frame.frameShape);
  return key;
}

TPictureKey BarKey(const QStyleOptionProgressBar& bar, const QFont& font) {
  TPictureKey key;
  key.element = -1 - int(QStyle::CE_ProgressBar);  // apart from the primitives
  key.fields[0] = bar.minimum;
  key.fields[1] = bar.maximum;
  key.fields[2] = bar.progress;
  key.fields[3] = int(bar.invertedAppearance) | int(bar.bottomToTop) << 1;
  key.fields[4] = int(bar.textAlignment);
  if (bar.textVisible) {
    key.text = bar.text;
    key.font = font.key();
  }
  return key;
}

// The painter state a widget's own painter starts with, which the style
// may draw with.
void CopyPainterState(const QPainter* from, QPainter* to) {
  to->setRenderHints(from->renderHints());
  to->setFont(from->font());
  to->setPen(from->pen());
  to->setBrush(from->brush());
  to->setBackground(from->background());
  to->setBackgroundMode(from->backgroundMode());
}

}  // namespace

QBrush BrushBehind(const QWidget* widget) {
  for (const QWidget* under = widget->parentWidget(); under != nullptr; under = under->parentWidget())
    if (under->isWindow() || under->autoFillBackground()) return under->palette().brush(under->backgroundRole());
  return widget->palette().brush(widget->backgroundRole());
}

TCachedPaintStyle::TCachedPaintStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), pixmaps_(kCacheBytes) {}

void TCachedPaintStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                      const QWidget* widget) const {
  if (element == PE_PanelLineEdit && qobject_cast<const QLineEdit*>(widget) != nullptr)
    if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
      return DrawCached(FrameKey(*frame), option, painter, widget,
                        [&](QPainter* into) { baseStyle()->drawPrimitive(element, option, into, widget); });
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// A bar whose range is empty shows a busy animation, which is not cached.
void TCachedPaintStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
  if (element == CE_ProgressBar && widget != nullptr)
    if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option); bar && bar->minimum < bar->maximum)
      return DrawCached(BarKey(*bar, painter->font()), option, painter, widget,
                        [&](QPainter* into) { baseStyle()->drawControl(element, option, into, widget); });
  QProxyStyle::drawControl(element, option, painter, widget);
}

// Draws `option->rect` from a pixmap that `draw` painted once onto the
// background behind the widget. Where a copy would not match the style's
// own drawing (a patterned background, a scaled painter), it paints the
// background and draws directly.
template <class Draw>
void TCachedPaintStyle::DrawCached(TPictureKey key, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget, Draw&& draw) const {
  const QBrush behind = BrushBehind(widget);
  if (behind.style() != Qt::SolidPattern || option->rect.isEmpty() || painter->device() == nullptr ||
      !CopiesPixelForPixel(painter)) {
    painter->fillRect(option->rect, behind);
    return draw(painter);
  }
  SetCommonLook(key, *option, behind.color().rgba(), painter->device()->devicePixelRatioF());
  const QPixmap* pixmap = pixmaps_.Find(key);
  if (pixmap == nullptr)
    pixmap = pixmaps_.Draw(key, [&](QPixmap& picture) {
      QPainter into(&picture);
      CopyPainterState(painter, &into);
      into.translate(-option->rect.topLeft());
      draw(&into);
    });
  if (pixmap == nullptr) {  // larger than the whole cache
    painter->fillRect(option->rect, behind);
    return draw(painter);
  }
  painter->drawPixmap(option->rect.topLeft(), *pixmap);
}

// The controls cover their whole area, so Qt need not paint what is behind
// them first. The underlying style's polish may set the attribute's
// neighbours, so it goes on after it.
void TCachedPaintStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (qobject_cast<QLineEdit*>(widget) == nullptr && qobject_cast<QProgressBar*>(widget) == nullptr) return;
  widget->setAttribute(Qt::WA_OpaquePaintEvent);
  if (auto* bar = qobject_cast<QProgressBar*>(widget))
    connect(bar, &QProgressBar::valueChanged, bar, qOverload<>(&QWidget::update), Qt::UniqueConnection);
}

void TCachedPaintStyle::unpolish(QWidget* widget) {
  if (auto* bar = qobject_cast<QProgressBar*>(widget))
    disconnect(bar, &QProgressBar::valueChanged, bar, qOverload<>(&QWidget::update));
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
