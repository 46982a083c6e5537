#pragma once
// Icons and type names for the files the open dialog lists, told from the
// files' names alone. Qt's own provider looks inside every file whose name
// leaves its type open, on the window's thread and for every file of each
// folder listed (the working folder at start-up, each folder typed in the
// name box): a file that does not answer, such as /proc/kmsg (which, read
// by root, waits for the kernel's next message) or one on a network file
// system that does not answer, would hold the window for good.
//
// Remove when: Qt's provider can be told to go by names alone, or looks
// inside files off the window's thread.

#include <QFileIconProvider>

class TNameOnlyFileIcons : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};
