#include "name_only_file_icons.h"

#include <QMimeDatabase>

namespace {

// What the name says the file holds. Beside the name, only the file's
// status is looked up (devices, pipes and sockets have types of their own).
QMimeType TypeByName(const QFileInfo& info) {
  return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

}  // namespace

QIcon TNameOnlyFileIcons::icon(const QFileInfo& info) const {
  if (info.isRoot()) return icon(Drive);
  if (info.isDir()) return icon(Folder);
  const QMimeType type = TypeByName(info);
  return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), icon(File)));
}

// Qt's own names serve what is not a file: they need no look inside.
QString TNameOnlyFileIcons::type(const QFileInfo& info) const {
  if (!info.isFile()) return QFileIconProvider::type(info);
  const QMimeType type = TypeByName(info);
  return type.comment().isEmpty() ? type.name() : type.comment();
}
