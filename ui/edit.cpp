#include "edit.h"

#include "cached_paint_style.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <memory>

namespace {

// Enough for every reading's text at twice the box's designed size and
// scale, and a few states.
constexpr int kPictureBytes = 12 * 1024 * 1024;

// Room that the line edit keeps between its text and the contents' sides,
// with some to spare.
constexpr int kTextRoom = 8;

}  // namespace

size_t qHash(const TEditLook& look, size_t seed) {
  return qHashMulti(seed, look.text, look.font, look.size, look.pixelRatio, look.state, look.frame[0],
                    look.frame[1], look.frame[2], look.palette, look.colourGroup, look.direction,
                    look.alignment, look.margins[0], look.margins[1], look.margins[2], look.margins[3],
                    look.behind, look.style);
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent), pictures_(kPictureBytes), fontKey_(font().key()) {
  connect(this, &QLineEdit::textChanged, this, &TEdit::PrepareText);
}

// A text set while nobody edits the box gets its picture at once, so that
// its first paint is a copy too, not the line edit's painting and then the
// picture's.
void TEdit::PrepareText() {
  TEditLook look;
  if (!isVisible() || !LookWhileNotEdited(&look) || pictures_.contains(look) || !TextFits()) return;
  Remember(look);
  scrollSettled_ = true;  // the picture is the line edit's painting of a text that fits
}

void TEdit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) fontKey_ = font().key();
  QLineEdit::changeEvent(event);
}

void TEdit::paintEvent(QPaintEvent* event) {
  if (drawingPicture_) return QLineEdit::paintEvent(event);
  TEditLook look;
  if (!LookWhileNotEdited(&look)) {
    QLineEdit::paintEvent(event);
    scrollSettled_ = false;
    return;
  }
  if (const QPixmap* picture = pictures_.object(look); picture != nullptr && scrollSettled_) {
    QPainter(this).drawPixmap(0, 0, *picture);
    return;
  }
  // The picture is drawn once this paint is over: Qt paints a widget once
  // at a time.
  QLineEdit::paintEvent(event);
  scrollSettled_ = TextFits();
  if (scrollSettled_ && !pictures_.contains(look))
    QMetaObject::invokeMethod(this, &TEdit::PrepareText, Qt::QueuedConnection);
}

// False while the box is edited or shows what a picture cannot stand for:
// focus (a cursor, perhaps an input method's text), a selection, the
// placeholder, text aligned other than to the start, a patterned
// background.
bool TEdit::LookWhileNotEdited(TEditLook* look) const {
  const Qt::Alignment horizontal =
      QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
  const QBrush behind = BrushBehind(this);
  if (hasFocus() || hasSelectedText() || displayText().isEmpty() || !(horizontal & Qt::AlignLeft) ||
      behind.style() != Qt::SolidPattern)
    return false;
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QMargins margins = textMargins();
  *look = {displayText(), fontKey_, size(), devicePixelRatioF(), unsigned(option.state),
           {option.lineWidth, option.midLineWidth, int(option.features)}, option.palette.cacheKey(),
           int(option.palette.currentColorGroup()), int(option.direction), int(alignment()),
           {margins.left(), margins.top(), margins.right(), margins.bottom()}, behind.color().rgba(),
           quintptr(style())};
  return true;
}

// Whether the text fits the box with room to spare, so that the line edit
// lays it out from the contents' start, as for any other such text.
bool TEdit::TextFits() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents =
      style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
  const QFontMetrics metrics = fontMetrics();
  const QString shown = displayText();
  return metrics.horizontalAdvance(shown) + kTextRoom <= contents.width() &&
         metrics.boundingRect(shown).height() <= metrics.height();
}

// The line edit's own painting, onto the colour behind the box.
void TEdit::Remember(const TEditLook& look) {
  auto picture = std::make_unique<QPixmap>(size() * look.pixelRatio);
  picture->setDevicePixelRatio(look.pixelRatio);
  picture->fill(QColor::fromRgba(look.behind));
  drawingPicture_ = true;
  render(picture.get(), QPoint(), QRegion(), RenderFlags());
  drawingPicture_ = false;
  const qint64 bytes = qint64(picture->width()) * picture->height() * 4;
  pictures_.insert(look, picture.release(), bytes);
}
