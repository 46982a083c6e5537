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

// The dialog trades the list's old selection for a typed name only while
// the name box has focus, as it has when a user types; a dialog shown again
// on a busy machine may not be active yet.
bool ModalDriver::FocusNameBox(QFileDialog* dialog, QLineEdit* nameEdit) {
  answering_ = true;
  dialog->activateWindow();
  nameEdit->setFocus();
  const bool focused = QTest::qWaitFor(
      [&] {
        if (!nameEdit->hasFocus()) nameEdit->setFocus();
        return nameEdit->hasFocus();
      },
      5000);
  answering_ = false;
  return focused;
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
  if (!FocusNameBox(dialog, nameEdit)) qWarning("file dialog: the name box did not take focus");
  if (answer.typing == Typing::Paste) {
    nameEdit->setText(*answer.typedName);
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
