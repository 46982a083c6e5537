/*
 * Searches the dialog's whole object tree for completers and hides their visible popups.
 */
#include "completion_lists.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>

void CloseCompletionLists(QFileDialog& dialog) {
  for (QCompleter* completer : dialog.findChildren<QCompleter*>())
    if (completer->popup()->isVisible()) completer->popup()->hide();
}
