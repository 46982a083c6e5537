#include "modal_driver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

ModalDriver::ModalDriver() {
  poll_.setInterval(10);
  connect(&poll_, &QTimer::timeout, this, &ModalDriver::Poll);
  poll_.start();
}

void ModalDriver::TypeInNextDialog(const QString& typedName, Typing typing) {
  answers_.append(Answer{typedName, typing});
}

void ModalDriver::CancelNextDialog() { answers_.append(Answer{}); }

QStringList ModalDriver::BoxTexts() const {
  QStringList texts;
  for (const SeenBox& box : boxes_) texts << box.Text;
  return texts;
}

void ModalDriver::Poll() {
  if (answering_) return;  // a dialog is being answered in a nested loop
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  if (auto* box = qobject_cast<QMessageBox*>(modal))
    AnswerBox(box);
  else if (auto* dialog = qobject_cast<QFileDialog*>(modal))
    AnswerDialog(dialog);
}

void ModalDriver::AnswerBox(QMessageBox* box) {
  bool otherShown = false;
  for (QWidget* window : QApplication::topLevelWidgets())
    otherShown = otherShown || (window != box && window->isVisible());
  boxes_.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), otherShown});
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  if (ok != nullptr)
    ok->click();
  else
    box->reject();  // the test sees the missing OK button in Buttons
}

// A dialog shown again restores its last selection into the name box once
// its folder has loaded, which on a busy machine can come after the paste.
void ModalDriver::PasteUntilItStays(QLineEdit* nameEdit, const QString& name) {
  answering_ = true;
  auto staysFor200Ms = [&] {
    for (int check = 0; check < 4; ++check) {
      QTest::qWait(50);
      if (nameEdit->text() != name) return false;
    }
    return true;
  };
  for (int attempt = 0; attempt < 20; ++attempt) {
    nameEdit->setText(name);
    if (staysFor200Ms()) break;
  }
  answering_ = false;
}

void ModalDriver::AnswerDialog(QFileDialog* dialog) {
  if (answers_.isEmpty()) {
    ++unexpectedDialogs_;
    dialog->reject();
    return;
  }
  const Answer answer = answers_.takeFirst();
  ++dialogsAnswered_;
  auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
  if (!answer.typedName || nameEdit == nullptr) {
    QTest::keyClick(dialog, Qt::Key_Escape);
    return;
  }
  nameEdit->setFocus();
  if (answer.typing == Typing::Paste) {
    PasteUntilItStays(nameEdit, *answer.typedName);
  } else {
    answering_ = true;
    QTest::keyClicks(nameEdit, *answer.typedName, Qt::NoModifier, 20);  // at a typing pace
    completionListSeen_ = QTest::qWaitFor(
        [nameEdit] {
          const QCompleter* completer = nameEdit->completer();
          return completer != nullptr && completer->popup()->isVisible();
        },
        5000);
    answering_ = false;
  }
  // Keys go to an open popup first, as they do for a user.
  QWidget* popup = QApplication::activePopupWidget();
  QTest::keyClick(popup != nullptr ? popup : nameEdit, Qt::Key_Return);
}
