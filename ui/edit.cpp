#include "edit.h"

#include "cached_paint_style.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// Enough for every reading's text at twice the box's designed size and
// scale, and a few states.
constexpr int kPictureBytes = 12 * 1024 * 1024;

// The box's whole drawing, apart from the style's elements.
constexpr int kWholeBox = -1000;

// Room that the line edit keeps between its text and the contents' sides,
// with some to spare.
constexpr int kTextRoom = 8;

}  // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent), pictures_(kPictureBytes), fontKey_(font().key()) {
  connect(this, &QLineEdit::textChanged, this, &TEdit::PrepareText);
}

// A text set while nobody edits the box gets its picture at once, so that
// its first paint is a copy too, not the line edit's painting and then the
// picture's.
void TEdit::PrepareText() {
  TPictureKey look;
  if (!isVisible() || !LookWhileNotEdited(&look) || pictures_.Contains(look) || !TextFits()) return;
  Remember(look);
  scrollSettled_ = true;  // the picture is the line edit's painting of a text that fits
}

void TEdit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) fontKey_ = font().key();
  QLineEdit::changeEvent(event);
}

void TEdit::paintEvent(QPaintEvent* event) {
  if (drawingPicture_) return QLineEdit::paintEvent(event);
  TPictureKey look;
  if (!LookWhileNotEdited(&look)) {
    QLineEdit::paintEvent(event);
    scrollSettled_ = false;
    return;
  }
  if (const QPixmap* picture = pictures_.Find(look); picture != nullptr && scrollSettled_) {
    QPainter(this).drawPixmap(0, 0, *picture);
    return;
  }
  // The picture is drawn once this paint is over: Qt paints a widget once
  // at a time.
  QLineEdit::paintEvent(event);
  scrollSettled_ = TextFits();
  if (scrollSettled_ && !pictures_.Contains(look))
    QMetaObject::invokeMethod(this, &TEdit::PrepareText, Qt::QueuedConnection);
}

// False while the box is edited or shows what a picture cannot stand for:
// focus (a cursor, perhaps an input method's text), a selection, the
// placeholder, text aligned other than to the start, a patterned
// background.
bool TEdit::LookWhileNotEdited(TPictureKey* look) const {
  const Qt::Alignment horizontal =
      QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
  const QBrush behind = BrushBehind(this);
  if (hasFocus() || hasSelectedText() || displayText().isEmpty() || !(horizontal & Qt::AlignLeft) ||
      behind.style() != Qt::SolidPattern)
    return false;
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QMargins margins = textMargins();
  SetCommonLook(*look, option, behind.color().rgba(), devicePixelRatioF());
  look->element = kWholeBox;
  look->fields[0] = option.lineWidth;
  look->fields[1] = option.midLineWidth;
  look->fields[2] = int(option.features);
  look->fields[3] = int(alignment());
  look->fields[4] = margins.left();
  look->fields[5] = margins.top();
  look->fields[6] = margins.right();
  look->fields[7] = margins.bottom();
  look->text = displayText();
  look->font = fontKey_;
  look->style = quintptr(style());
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
void TEdit::Remember(const TPictureKey& look) {
  pictures_.Draw(look, [this](QPixmap& picture) {
    drawingPicture_ = true;
    render(&picture, QPoint(), QRegion(), RenderFlags());
    drawingPicture_ = false;
  });
}
