#pragma once
// The window's single-line text box. While nobody is editing it (no focus,
// nothing selected), it paints from a picture that the line edit's own
// painting drew once for the same text and look, so a box that shows a new
// reading every refresh costs a copy, not a text layout and a frame. What
// is shown is the line edit's own drawing, pixel for pixel.

#include "picture_cache.h"

#include <QLineEdit>
#include <QString>

class TEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TEdit(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void PrepareText();
  bool LookWhileNotEdited(TPictureKey* look) const;
  bool TextFits() const;
  void Remember(const TPictureKey& look);

  TPictureCache pictures_;
  QString fontKey_;
  // The line edit keeps where its text starts from its last own painting;
  // a picture stands in for that painting only where the text started at
  // the same place, that is, where the text fitted the box.
  bool scrollSettled_ = false;
  bool drawingPicture_ = false;
};
