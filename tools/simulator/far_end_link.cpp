#include "far_end_link.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

FarEndLink::~FarEndLink() {
  if (linkPath_.isEmpty()) return;
  if (QFileInfo(linkPath_).symLinkTarget() == QFileInfo(target_).absoluteFilePath())
    ::unlink(linkPath_.toLocal8Bit().constData());
}

// A link left by a run that was killed points at a terminal that has gone,
// or, once the system has given its number to this run's line, at this
// run's own far end: either way no one else's terminal.
bool FarEndLink::Make(const QString& linkPath, const QString& target, QString* error) {
  const QFileInfo existing(linkPath);
  if (existing.isSymLink() &&
      (!existing.exists() || existing.symLinkTarget() == QFileInfo(target).absoluteFilePath()))
    ::unlink(linkPath.toLocal8Bit().constData());
  if (::symlink(target.toLocal8Bit().constData(), linkPath.toLocal8Bit().constData()) != 0) {
    *error = QString("--link: cannot make %1: %2").arg(linkPath, std::strerror(errno));
    return false;
  }
  linkPath_ = linkPath;
  target_ = target;
  return true;
}
