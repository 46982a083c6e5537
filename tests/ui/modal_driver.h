#pragma once
// Plays the user in front of modal windows during a test: every error box
// that comes up is recorded and closed with its OK button, and every file
// dialog is given the next prepared answer (a typed name, or cancel).

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <optional>

class QFileDialog;
class QLineEdit;

struct SeenBox {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
  bool OtherWindowShown = false;  // some other top-level window was visible
};

class ModalDriver : public QObject {
 public:
  ModalDriver();

  // The next file dialog gets `typedName` and Return. Typed key by key, the
  // name brings up the dialog's completion list first.
  enum class Typing { Paste, KeyByKey };
  void TypeInNextDialog(const QString& typedName, Typing typing = Typing::Paste);
  // The next file dialog is cancelled with Escape.
  void CancelNextDialog();

  const QList<SeenBox>& Boxes() const { return boxes_; }
  QStringList BoxTexts() const;
  int DialogsAnswered() const { return dialogsAnswered_; }
  int UnexpectedDialogs() const { return unexpectedDialogs_; }
  // The dialog's completion list was seen on screen before Return.
  bool CompletionListSeen() const { return completionListSeen_; }

 private:
  void Poll();
  void AnswerBox(QMessageBox* box);
  void AnswerDialog(QFileDialog* dialog);
  bool FocusNameBox(QFileDialog* dialog, QLineEdit* nameEdit);

  QTimer poll_;
  struct Answer {
    std::optional<QString> typedName;  // none: cancel
    Typing typing = Typing::Paste;
  };
  QList<Answer> answers_;
  bool answering_ = false;
  QList<SeenBox> boxes_;
  int dialogsAnswered_ = 0;
  int unexpectedDialogs_ = 0;
  bool completionListSeen_ = false;
};
