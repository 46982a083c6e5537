#pragma once
// The window's single-line text box. While nobody is editing it (no focus,
// nothing selected), it paints from a picture that the line edit's own
// painting drew once for the same text and look, so a box that shows a new
// reading every refresh costs a copy, not a text layout and a frame. What
// is shown is the line edit's own drawing, pixel for pixel.

#include <QCache>
#include <QLineEdit>
#include <QPixmap>
#include <QRgb>
#include <QSize>
#include <QString>

// Everything the line edit's drawing depends on while it is not edited.
struct TEditLook {
  QString text;
  QString font;
  QSize size;
  qreal pixelRatio = 1;
  unsigned state = 0;
  int frame[3] = {};  // line width, mid-line width, features
  qint64 palette = 0;
  int colourGroup = 0;
  int direction = 0;
  int alignment = 0;
  int margins[4] = {};
  QRgb behind = 0;
  quintptr style = 0;
  bool operator==(const TEditLook&) const = default;
};
size_t qHash(const TEditLook& look, size_t seed = 0);

class TEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TEdit(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void PrepareText();
  bool LookWhileNotEdited(TEditLook* look) const;
  bool TextFits() const;
  void Remember(const TEditLook& look);

  QCache<TEditLook, QPixmap> pictures_;
  QString fontKey_;
  // The line edit keeps where its text starts from its last own painting;
  // a picture stands in for that painting only where the text started at
  // the same place, that is, where the text fitted the box.
  bool scrollSettled_ = false;
  bool drawingPicture_ = false;
};
