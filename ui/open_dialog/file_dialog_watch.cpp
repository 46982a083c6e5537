#include "file_dialog_watch.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSignalBlocker>

namespace {

QFileSystemModel* FolderModel(QFileDialog& dialog) { return dialog.findChild<QFileSystemModel*>(); }

// The model lists a folder again, and follows it, when it becomes its root
// after another: it forgets the listing of a root it leaves. Both folders
// are known to the model already (one holds the other), so the change adds
// no rows; the dialog is not told, as it ends where it began.
void ListAgain(QFileSystemModel& model) {
  const QString shown = model.rootPath();
  if (shown.isEmpty()) return;
  const QString away = QDir(shown).isRoot() ? QDir::homePath() : QFileInfo(shown).absolutePath();
  const QSignalBlocker quiet(model);
  model.setRootPath(away);
  model.setRootPath(shown);
}

}  // namespace

void StopFollowingFolders(QFileDialog& dialog) {
  if (QFileSystemModel* model = FolderModel(dialog))
    model->setOption(QFileSystemModel::DontWatchForChanges, true);
}

void FollowFolders(QFileDialog& dialog) {
  QFileSystemModel* model = FolderModel(dialog);
  if (model == nullptr || !model->testOption(QFileSystemModel::DontWatchForChanges)) return;
  model->setOption(QFileSystemModel::DontWatchForChanges, false);
  ListAgain(*model);
}
