#pragma once
// The window's open dialog: Qt's own file dialog, so that it behaves alike
// everywhere, with the defaults the window needs (every file listed, one
// file, and a typed name accepted even if no such file exists; opening it
// then fails in the error box) and what answers Qt 6.4.2's faults in it.
// Files' types are told by their names: it opens none of the files it
// lists (its first folder's are looked at once the event loop runs).

#include <QString>

#include <memory>
#include <optional>

class QFileDialog;
class QWidget;
class TNameOnlyFileIcons;

class TOpenDialog {
 public:
  // A dialog of `window`, not shown yet.
  explicit TOpenDialog(QWidget* window);
  ~TOpenDialog();
  TOpenDialog(const TOpenDialog&) = delete;
  TOpenDialog& operator=(const TOpenDialog&) = delete;

  QFileDialog* Dialog() const { return dialog_; }

  // Shows the dialog until it closes: the file picked, or nothing.
  std::optional<QString> AskForFile();

 private:
  std::unique_ptr<TNameOnlyFileIcons> icons_;  // the dialog's, which they outlive
  QFileDialog* dialog_;
};
