/*
 * Keeps one dialog for repeated use: its folders are followed from the start of AskForFile until
 * the finished signal, which comes whether a file was accepted or not.
 */
#include "open_dialog.h"

#include "completion_lists.h"
#include "file_dialog_selection.h"
#include "file_dialog_watch.h"
#include "name_only_file_icons.h"

#include <QFileDialog>

TOpenDialog::TOpenDialog(QWidget* window)
    : icons_(std::make_unique<TNameOnlyFileIcons>()), dialog_(new QFileDialog(window)) {
  dialog_->setObjectName("OpenDialog1");
  dialog_->setIconProvider(icons_.get());
  // The helpers work on the child views and file system model of Qt's own widget dialog, which a
  // native one would bypass.
  dialog_->setOption(QFileDialog::DontUseNativeDialog);
  dialog_->setFileMode(QFileDialog::AnyFile);
  dialog_->setAcceptMode(QFileDialog::AcceptOpen);
  QObject::connect(dialog_, &QDialog::finished, dialog_, [dialog = dialog_] {
    CloseCompletionLists(*dialog);
    StopFollowingFolders(*dialog);
  });
  StopFollowingFolders(*dialog_);
}

// Before the window it belongs to is gone, and before its icons.
TOpenDialog::~TOpenDialog() { delete dialog_; }

std::optional<QString> TOpenDialog::AskForFile() {
  ForgetFileSelection(*dialog_);
  FollowFolders(*dialog_);
  if (dialog_->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog_->selectedFiles();
  // first() needs a non-empty list, so accepting without a file counts as cancelling.
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.first();
}
