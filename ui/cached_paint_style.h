#pragma once
// A style over the application's own for the controls that change with
// every reading (the voltage box and the level bar). It paints their
// panels from pixmaps that the underlying style drew once onto the
// background behind them, so that a reading costs a copy rather than
// antialiased gradients and rounded frames, and the controls paint
// opaquely (nothing behind them is painted first). What is shown is the
// underlying style's drawing, pixel for pixel.
//
// The bar is also repainted whenever its value changes: the underlying
// styles repaint it only when the value has moved by a whole chunk, which
// leaves the fill behind the value held.

#include "picture_cache.h"

#include <QBrush>
#include <QProxyStyle>

class TCachedPaintStyle : public QProxyStyle {
  Q_OBJECT

 public:
  // Over a new instance of the application's style.
  TCachedPaintStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

 private:
  template <class Draw>
  void DrawCached(TPictureKey key, const QStyleOption* option, QPainter* painter, const QWidget* widget,
                  Draw&& draw) const;

  mutable TPictureCache pixmaps_;
};

// What is painted behind `widget`: the background of the nearest ancestor
// that fills its own (a window always does).
QBrush BrushBehind(const QWidget* widget);

// Gives `widget` the cached paints: one style for the whole program.
void UseCachedPaints(QWidget* widget);
